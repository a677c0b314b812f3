#!/usr/bin/env bash
# The window on a Wayland compositor (a headless sway) and on an X server
# (Xvfb), as the desktop finds it: natively on Wayland with the desktop
# entry's name as its app id, on X with the entry's StartupWMClass as its
# window class, so that the desktop ties the window to the entry and its
# icon.  Each way a session chooses the display is a case, among them a
# display that is set but not there beside one that is: a stale DISPLAY
# beside a live Wayland display, a Wayland display whose compositor is gone
# beside a live X display; the window opens on the live one.
#
#   test_wayland_window.sh NORVA_SEARCH
#
# NORVA_DESKTOP_ENTRY names the desktop entry the build made.  Nothing is
# sent: no search is started.  sway refuses to run as root: run as root, the
# session (sway, the window, swaymsg) is the user nobody's.
set -u
program="${1:?usage: $0 NORVA_SEARCH}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../support/checks.sh"
. "$here/../support/sway.sh"
for tool in sway swaymsg Xvfb xdotool xprop python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  { echo "skipped: qt6-wayland (Qt's Wayland platform plugin) is not installed"; exit 77; }
entry="${NORVA_DESKTOP_ENTRY:?NORVA_DESKTOP_ENTRY names the desktop entry}"
app_id="$(basename "$entry" .desktop)"
wm_class="$(sed -n 's/^StartupWMClass=//p' "$entry")"

dir="$(mktemp -d "${TMPDIR:-/tmp}/norva-wayland.XXXXXX")"
chmod 755 "$dir"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  rm -rf "$dir"
}
trap cleanup EXIT
# The session's user, its home and its private runtime folder; a copy of
# the program that user may run.
session=(env -i PATH=/usr/bin:/bin LANG=C.UTF-8)
mkdir -p "$dir/home" "$dir/run"
chmod 700 "$dir/run"
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:"$(id -gn nobody)" "$dir/home" "$dir/run"
  session=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "${session[@]}")
fi
session+=(HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus")
install -m 755 "$program" "$dir/norva-search"

sway_start "$dir/run" "$dir/run" "$dir/sway.log" "${session[@]}"
started=$?
pids+=("$SWAY_PID")
check "sway starts headless (its Wayland socket and its IPC socket)" test "$started" -eq 0
[ "$started" -eq 0 ] || { tail -5 "$dir/sway.log" >&2; checks_result; exit; }
wayland=(WAYLAND_DISPLAY="$SWAY_DISPLAY" SWAYSOCK="$SWAY_IPC")

# Xvfb takes the first free display and names it.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
live_x=":$(cat "$dir/display")"
# An X display number that no server has.
n=77
while [ -e "/tmp/.X11-unix/X$n" ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; do n=$((n + 1)); done
stale_x=":$n"
# A Wayland socket left behind by a compositor that ended.
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$dir/run/wayland-gone"
[ "$(id -u)" -eq 0 ] && chown nobody "$dir/run/wayland-gone"

# x_window PID: "class|title" of the visible X window of process PID.
x_window() {
  local w
  w="$(DISPLAY="$live_x" xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1)"
  [ -n "$w" ] || return 0
  printf '%s|%s' "$(DISPLAY="$live_x" xprop -id "$w" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p')" \
    "$(DISPLAY="$live_x" xdotool getwindowname "$w")"
}

# ENVIRONMENT | ARGS | where the window opens
while IFS='|' read -r environment args where; do
  environment="${environment//@LIVE_X@/$live_x}"
  environment="${environment//@STALE_X@/$stale_x}"
  environment="${environment//@WAYLAND@/$SWAY_DISPLAY}"
  args="${args//@LIVE_X@/$live_x}"
  what="$environment${args:+ norva-search $args}"
  # shellcheck disable=SC2086 # ENVIRONMENT and ARGS are lists of words
  "${session[@]}" SWAYSOCK="$SWAY_IPC" $environment "$dir/norva-search" $args >"$dir/window.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  if [ "$where" = wayland ]; then
    window="$(sway_wait_window "$pid" "${session[@]}" "${wayland[@]}")"
    check "$what: a native Wayland window titled NORVA SearchTool, app id $app_id (the desktop entry's name)" \
      test "$window" = "NORVA SearchTool|$app_id|xdg_shell|True"
  else
    window=""
    for _ in $(seq 100); do
      window="$(x_window "$pid")"
      [ -n "$window" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    check "$what: an X window titled NORVA SearchTool, class $wm_class (the desktop entry's StartupWMClass)" \
      test "$window" = "$wm_class|NORVA SearchTool"
  fi
  [ -n "$window" ] || sed 's/^/  said: /' "$dir/window.log"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
done <<'CASES'
QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=@WAYLAND@||wayland
XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=@WAYLAND@||wayland
WAYLAND_DISPLAY=@WAYLAND@||wayland
WAYLAND_DISPLAY=@WAYLAND@|-platform wayland|wayland
DISPLAY=@STALE_X@ WAYLAND_DISPLAY=@WAYLAND@||wayland
DISPLAY=@STALE_X@ XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=@WAYLAND@||wayland
DISPLAY=@LIVE_X@||x
DISPLAY=@LIVE_X@ QT_QPA_PLATFORM=xcb||x
DISPLAY=@LIVE_X@ WAYLAND_DISPLAY=wayland-gone||x
DISPLAY=@LIVE_X@ XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-gone||x
|-display @LIVE_X@|x
CASES
checks_result
