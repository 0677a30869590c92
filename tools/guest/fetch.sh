#!/usr/bin/env bash
# Puts into FOLDER what run.sh boots: Debian's kernel, a few of its modules, the v4l2loopback module built from
# Debian's source for that kernel, and a static shell. The packages are only unpacked, never installed. Does nothing
# when they are there.
set -euo pipefail
folder=${1:?usage: $0 FOLDER}

# In the order in which they can be loaded; v4l2loopback, built here, comes last. vivid stands for a camera of
# another driver.
modules=(virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci
  netfs fscache 9pnet 9pnet_virtio 9p evdev uinput mc videodev
  rc-core cec v4l2-dv-timings v4l2-tpg videobuf2-common videobuf2-memops videobuf2-v4l2 videobuf2-vmalloc
  videobuf2-dma-contig vivid)
declare -A options=(
  [vivid]="n_devs=1 node_types=0x1"
  # The loopback camera as camera programs expect it: a writer's device until something writes, then a capture device.
  [v4l2loopback]="exclusive_caps=1"
)
[ "$(cat "$folder/modules.txt" 2>/dev/null)" != "${modules[*]} v4l2loopback" ] || [ ! -e "$folder/vmlinuz" ] || exit 0

fail() {
  echo "$0: $1" >&2
  echo "The guest's tests boot Debian's kernel in QEMU, and its first build needs a Debian 12 mirror for amd64." >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$folder/root" "$folder/vmlinuz" "$folder/modules.txt"
mkdir -p "$folder/root/bin" "$folder/root/modules"
folder=$(realpath "$folder")
cd "$work"

download() { # APT_OPTION...
  local image release
  image=$(apt-cache "$@" depends linux-image-amd64 | awk '/Depends: linux-image/ { print $2; exit }')
  release=${image#linux-image-}
  [ -n "$image" ] && apt-get "$@" -qq -o APT::Sandbox::User="$(id -un)" download "$image" busybox-static \
    "linux-headers-$release" "linux-headers-${release%-*}-common" v4l2loopback-dkms &&
    apt-get "$@" -qq -o APT::Sandbox::User="$(id -un)" download \
      "$(apt-cache "$@" depends "linux-headers-$release" | awk '/Depends: linux-kbuild/ { print $2; exit }')"
}

# The system's package lists may be missing or stale, and only root can refresh those.
if ! download 2>/dev/null; then
  rm -f ./*.deb
  mkdir -p lists/partial cache
  own_lists=(-o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache")
  apt-get "${own_lists[@]}" -qq -o APT::Sandbox::User="$(id -un)" update || fail "could not fetch the package lists"
  download "${own_lists[@]}" || fail "could not download the kernel, its headers, v4l2loopback-dkms and busybox-static"
fi

wanted=("${modules[@]/#/*/}")
dpkg-deb --fsys-tarfile linux-image-*.deb | tar -x --wildcards './boot/vmlinuz-*' "${wanted[@]/%/.ko}" ||
  fail "the kernel's package lacks a module that the guest needs"
dpkg-deb --fsys-tarfile busybox-static_*.deb | tar -x ./bin/busybox

# The module is built as DKMS would build it, against the headers unpacked here rather than installed.
mkdir headers
for package in linux-headers-*.deb linux-kbuild-*.deb v4l2loopback-dkms_*.deb; do dpkg-deb -x "$package" headers; done
build=$(echo "$PWD"/headers/usr/src/linux-headers-*-amd64)
sed -i "s|/usr/src/|$PWD/headers/usr/src/|" "$build/Makefile"
source=$(echo headers/usr/src/v4l2loopback-*)
make -s -C "$build" M="$PWD/$source" modules >build.log 2>&1 || { cat build.log >&2; fail "v4l2loopback did not build"; }

cp bin/busybox "$folder/root/bin"
cp "$source/v4l2loopback.ko" lib
for i in "${!modules[@]}" "${#modules[@]}"; do
  name=${modules[i]:-v4l2loopback}
  target=$folder/root/modules/$((10 + i))-$name
  find lib -name "$name.ko" -exec cp {} "$target.ko" \;
  [ -z "${options[$name]:-}" ] || echo "${options[$name]}" >"$target.options"
done
cp boot/vmlinuz-* "$folder/vmlinuz.part"
mv "$folder/vmlinuz.part" "$folder/vmlinuz"
echo "${modules[*]} v4l2loopback" >"$folder/modules.txt"
