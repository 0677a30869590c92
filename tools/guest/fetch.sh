#!/usr/bin/env bash
# Puts into FOLDER what run.sh boots: Debian's kernel, a few of its modules and a static shell. The packages are only
# unpacked, never installed. Does nothing when they are there.
set -euo pipefail
folder=${1:?usage: $0 FOLDER}
[ ! -e "$folder/vmlinuz" ] || exit 0

fail() {
  echo "$0: $1" >&2
  echo "The pen's test boots Debian's kernel in QEMU, and its first build needs a Debian 12 mirror for amd64." >&2
  exit 1
}

# In the order in which they can be loaded.
modules=(virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci
  netfs fscache 9pnet 9pnet_virtio 9p evdev uinput)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$folder/root/bin" "$folder/root/modules"
folder=$(realpath "$folder")
cd "$work"

download() { # APT_OPTION...
  local kernel
  kernel=$(apt-cache "$@" depends linux-image-amd64 | awk '/Depends: linux-image/ { print $2; exit }')
  [ -n "$kernel" ] && apt-get "$@" -qq -o APT::Sandbox::User="$(id -un)" download "$kernel" busybox-static
}

# The system's package lists may be missing or stale, and only root can refresh those.
if ! download 2>/dev/null; then
  rm -f ./*.deb
  mkdir -p lists/partial cache
  own_lists=(-o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache")
  apt-get "${own_lists[@]}" -qq -o APT::Sandbox::User="$(id -un)" update || fail "could not fetch the package lists"
  download "${own_lists[@]}" || fail "could not download linux-image-amd64 and busybox-static"
fi

wanted=("${modules[@]/#/*/}")
dpkg-deb --fsys-tarfile linux-image-*.deb | tar -x --wildcards './boot/vmlinuz-*' "${wanted[@]/%/.ko}" ||
  fail "the kernel's package lacks a module that the guest needs"
dpkg-deb --fsys-tarfile busybox-static_*.deb | tar -x ./bin/busybox

cp bin/busybox "$folder/root/bin"
for i in "${!modules[@]}"; do
  find lib -name "${modules[i]}.ko" -exec cp {} "$folder/root/modules/$((10 + i))-${modules[i]}.ko" \;
done
cp boot/vmlinuz-* "$folder/vmlinuz.part"
mv "$folder/vmlinuz.part" "$folder/vmlinuz"
