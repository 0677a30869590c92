#!/usr/bin/env bash
# Runs a command in a private X11 desktop, ends the desktop, and exits with the command's status.
#
# The desktop has a window manager, a compositor, session and accessibility buses, a sound server, a tmux server, its own
# XDG folders and a home folder of its own, so that the shells started in it don't run the account's start-up files.
# $VELNOR_DESKTOP_DIR holds keyboard.sock and mouse.sock, which stand for the operator's own devices and take one
# connection each.
set -u
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
dir=$(mktemp -d) # Socket paths must stay short.
groups=()

# Everything started here inherits this variable, so what the command left behind can be found by it.
export VELNOR_DESKTOP_DIR=$dir
strays() { env -u VELNOR_DESKTOP_DIR grep -lzxF "VELNOR_DESKTOP_DIR=$dir" /proc/[0-9]*/environ 2>/dev/null; }

finish() {
  trap '' INT TERM HUP
  for ((i = ${#groups[@]} - 1; i >= 0; i--)); do kill -- "-${groups[i]}" 2>/dev/null; done
  for _ in $(seq 100); do [ -n "$(jobs -rp)" ] && sleep 0.05 || break; done
  for environ in $(strays); do kill -KILL "${environ//[^0-9]/}" 2>/dev/null; done
  wait
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

spawn() { setsid "$@" >>"$dir/desktop.log" 2>&1 </dev/null {lock}<&- & groups+=($!); }
await() {
  for _ in $(seq 1200); do eval "$1" >/dev/null 2>&1 && return; sleep 0.05; done
  echo "timed out: $1" >&2; tail "$dir/desktop.log" >&2; exit 1
}

mkdir -m 700 "$dir/run" "$dir/conf.d" "$dir/home"
touch "$dir/conf.d/empty.conf"
export XDG_RUNTIME_DIR=$dir/run DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/run/bus
export XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache XDG_DATA_HOME=$dir/data XDG_STATE_HOME=$dir/state
unset WAYLAND_DISPLAY XAUTHORITY AT_SPI_BUS_ADDRESS NO_AT_BRIDGE PULSE_SERVER TMUX
export TMUX_TMPDIR=$dir HOME=$dir/home
export GDK_BACKEND=x11 GSETTINGS_BACKEND=memory GIO_USE_VFS=local LANG=C.UTF-8
# What GStreamer's plugins offer is the same in every desktop, and reading it anew costs a second of processor time at
# each program's first use of GStreamer; kept once, it is only checked. GStreamer replaces the file in one step.
mkdir -p "$(dirname "$0")/../build"
export GST_REGISTRY=${GST_REGISTRY:-$(realpath "$(dirname "$0")/../build")/gstreamer-registry.bin}

cat >"$dir/xorg.conf" <<EOF
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "BlankTime" "0"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5-1000
  VertRefresh 5-200
  Modeline "1920x1080" 148.5 1920 2008 2052 2200 1080 1084 1089 1125
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
  EndSubSection
EndSection
Section "InputDevice"
  Identifier "keyboard"
  Driver "inputtest"
  Option "SocketPath" "$dir/keyboard.sock"
  Option "DeviceType" "Keyboard"
EndSection
Section "InputDevice"
  Identifier "mouse"
  Driver "inputtest"
  Option "SocketPath" "$dir/mouse.sock"
  Option "DeviceType" "Pointer"
EndSection
Section "ServerLayout"
  Identifier "layout"
  Screen "screen"
  InputDevice "keyboard" "CoreKeyboard"
  InputDevice "mouse" "CorePointer"
EndSection
EOF

# A server that picks its own number takes the first one free in its network namespace, yet the socket's path and the
# keymap that it compiles as it starts are named by that number for all namespaces: two desktops in namespaces of their
# own both took :0, and one of them lost its keyboard. So the number is chosen here, held by a lock for as long as the
# desktop lives, and above those that servers choosing for themselves take first.
for ((number = 100; ; number++)); do
  [ "$number" -lt 1000 ] || { echo "no display number is free" >&2; exit 1; }
  [ -e "/tmp/.X11-unix/X$number" ] && continue
  grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix && continue
  : 2>/dev/null >>"/tmp/.velnor-display-$number.lock"
  [ -r "/tmp/.velnor-display-$number.lock" ] || continue
  exec {lock}<"/tmp/.velnor-display-$number.lock" || continue
  flock -n "$lock" && [ ! -e "/tmp/.X11-unix/X$number" ] && break
  exec {lock}<&-
done

# The server itself, not its wrapper, which lets only root or the console's user start one.
spawn /usr/lib/xorg/Xorg ":$number" -displayfd 3 -config "$dir/xorg.conf" -configdir "$dir/conf.d" \
  -logfile "$dir/Xorg.log" -nolisten tcp -noreset -novtswitch -sharevts 3>"$dir/display"
await '[ -s "$dir/display" ]'
export DISPLAY=:$(<"$dir/display")
spawn dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
await '[ -S "$dir/run/bus" ]'
spawn /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1
spawn openbox --sm-disable
await 'xprop -root _NET_SUPPORTING_WM_CHECK | grep "window id"'
await 'xprop -root AT_SPI_BUS | grep unix:'
spawn picom --config /dev/null --backend xrender
spawn pipewire
await '[ -S "$dir/run/pipewire-0" ]'
spawn wireplumber
spawn pipewire-pulse
await '[ -S "$dir/run/pulse/native" ] && pactl load-module module-null-sink sink_name=speakers'
await 'pactl set-default-sink speakers && pactl get-default-sink | grep -x speakers'

# In the background, so that a signal is handled at once; the command is then asked to end before its desktop does.
env --default-signal=INT,QUIT "$@" <&0 {lock}<&- &
command=$!
trap 'kill $command 2>/dev/null; wait $command; exit 130' INT
trap 'kill $command 2>/dev/null; wait $command; exit 143' TERM HUP
wait $command
