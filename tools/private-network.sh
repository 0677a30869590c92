#!/usr/bin/env bash
# Runs a command in a network namespace of its own, which it may administer without being root: tests add links to it,
# slow them down and make them lose packets. Nothing in it reaches a real network. VELNOR_PRIVATE_NETWORK names it.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }

export PATH=$PATH:/usr/sbin:/sbin
user=()
# Keeping the user's own id matters: D-Bus and X compare it with what the kernel tells them.
[ "$(id -u)" = 0 ] || user=(--map-current-user --keep-caps)
exec unshare --net "${user[@]}" \
  sh -c 'ip link set lo up && VELNOR_PRIVATE_NETWORK=$(readlink /proc/self/ns/net) exec "$@"' sh "$@"
