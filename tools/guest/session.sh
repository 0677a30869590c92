#!/usr/bin/env bash
# Inside the guest: starts udev, with Velnor's rule, an X server and a sound server, then runs the command.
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

# The sound server with its session manager, as a desktop session runs them. WirePlumber watches logind's folders and
# stops where they are missing.
export XDG_RUNTIME_DIR=/run/user HOME=/run/home XDG_CONFIG_HOME=/run/config XDG_STATE_HOME=/run/state \
  XDG_CACHE_HOME=/run/cache DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/bus
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$HOME" /run/systemd/seats /run/systemd/sessions /run/systemd/users /run/systemd/machines
dbus-daemon --session --fork --address="$DBUS_SESSION_BUS_ADDRESS"
pipewire >/run/pipewire.log 2>&1 &
for _ in $(seq 400); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.05; done
[ -S "$XDG_RUNTIME_DIR/pipewire-0" ] || { cat /run/pipewire.log; exit 1; }
wireplumber >/run/wireplumber.log 2>&1 &

"$@"
