#!/usr/bin/env bash
# Inside the guest: starts udev, with Velnor's rule, and an X server, then runs the command.
set -eu
export PATH=/usr/sbin:/usr/bin:/sbin:/bin TMPDIR=/run DISPLAY=:0 TERM=dumb

mkdir -p /run/udev/rules.d
cp "$(dirname "${BASH_SOURCE[0]}")"/../../src/platform/linux/*.rules /run/udev/rules.d
/lib/systemd/systemd-udevd --daemon --resolve-names=never 2>/dev/null
SYSTEMD_IGNORE_CHROOT=1 udevadm trigger --settle --name-match=uinput

cat >/run/xorg.conf <<EOF
Section "Module"
  Disable "glx"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 32000
EndSection
EOF
mkfifo /run/ready
# /tmp is the host's, with the host's X sockets in it, so only the abstract socket is used.
Xorg "$DISPLAY" -displayfd 3 -config /run/xorg.conf -logfile /run/Xorg.log -nolock -nolisten unix \
  -noreset -novtswitch -sharevts 3>/run/ready 2>/dev/null &
read -r </run/ready || { cat /run/Xorg.log; exit 1; }

"$@"
