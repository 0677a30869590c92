#!/usr/bin/env bash
# Runs a command under a Linux kernel of its own, in QEMU, and exits with its status. There it may create input
# devices: the guest has /dev/uinput, udev, and an X server that takes new devices as a real desktop's does.
#
# The guest sees this machine's files, read-only, and has no network. FOLDER is the one that fetch.sh filled.
set -euo pipefail
[ $# -gt 1 ] || { echo "usage: $0 FOLDER COMMAND [ARG...]" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -r "$1/root" "$work"
cp "$here/init" "$work/root"
# The leak checker stops threads with ptrace, which takes minutes under emulation.
printf '%q ' env ASAN_OPTIONS=detect_leaks=0 "$here/session.sh" "${@:2}" >"$work/root/command"
(cd "$work/root" && find . | cpio --create --format=newc --quiet) >"$work/initramfs"

# With -icount the guest's clock counts its instructions, so that a busy host sets off none of its time-outs.
qemu-system-x86_64 -nodefaults -nic none -display none -no-reboot -m 1536 -icount shift=1 \
  -kernel "$1/vmlinuz" -initrd "$work/initramfs" -append 'console=ttyS0 quiet panic=-1 mitigations=off no_timer_check' \
  -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
  -serial stdio -serial "file:$work/status" </dev/null

status=$(tr -dc 0-9 <"$work/status")
exit "${status:-1}"
