#!/usr/bin/env bash
# Maximise, then restore, on a real X display (Xvfb), with a window manager
# (Openbox) and without one: the window comes back at the size it had before,
# and the smallest size it asks of the window manager (the minimum in its
# WM_NORMAL_HINTS) is the one it asked before.  With Openbox the minimum is
# the whole window's, 846 x 478, less the frame Openbox draws round the normal
# window (_NET_FRAME_EXTENTS); without a window manager there is no frame and
# the default frame of 16 x 38 stands in, for 830 x 440.  The window is
# maximised and restored with its own window menu (the button in its top-left
# corner, then the keyboard) and, with Openbox, also by the window manager
# itself (wmctrl, as the title bar's maximise button does).
#
#   test_maximise_restore.sh NORVA_SEARCH
#
# Nothing is sent: no search is started.  No root needed.
set -u
program="${1:?usage: $0 NORVA_SEARCH}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../support/checks.sh"
for tool in Xvfb openbox xdotool xprop xwininfo wmctrl; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

dir="$(mktemp -d "${TMPDIR:-/tmp}/norva-maximise.XXXXXX")"
xvfb_pid=""
wm_pid=""
app_pid=""
# The X clients end before the X server.
end_all() {
  for p in $app_pid $wm_pid $xvfb_pid; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  app_pid=""
  wm_pid=""
  xvfb_pid=""
}
trap 'end_all; rm -rf "$dir"' EXIT
mkdir -p "$dir/run" "$dir/home"
chmod 700 "$dir/run"

number=""
x() { DISPLAY=":$number" "$@"; }
win=""

# What the test compares: the client size and the minimum size hint.
client_size() { x xwininfo -id "$win" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }'; }
minimum_hint() { x xprop -id "$win" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p'; }
# Openbox's frame round the window, as its width and height: left + right,
# top + bottom.
frame_size() {
  x xprop -id "$win" _NET_FRAME_EXTENTS |
    sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\)$/\1 \2 \3 \4/p' |
    awk '{ print $1 + $2 "x" $3 + $4 }'
}
net_wm_state() { x xprop -id "$win" _NET_WM_STATE 2>/dev/null; }
maximised() { net_wm_state | grep -q _NET_WM_STATE_MAXIMIZED_VERT && net_wm_state | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
not_maximised() { ! maximised; }
# The window, its size, its hints and its state, once they have stopped
# changing for half a second.
snapshot() { echo "$(client_size) $(minimum_hint) $(frame_size) $(net_wm_state)"; }
settled() {
  local last="" now same=0
  for _ in $(seq 100); do
    now="$(snapshot)"
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 5 ] && return 0
    else
      same=0
      last="$now"
    fi
    sleep 0.1
  done
  echo "  the window did not settle: $now" >&2
  return 1
}

# The program's other visible windows: its window menu when it is open.
popup_shown() { x xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -qvx "$win"; }
popup_gone() { ! popup_shown; }
# window_menu DOWNS: opens the window menu with its button and chooses the
# enabled item DOWNS steps down (Restore is enabled only for a maximised
# window: Down, Down chooses Maximize from a normal window, Down chooses
# Restore from a maximised one).
window_menu() {
  local keys=() i
  for ((i = 0; i < $1; i++)); do keys+=(Down); done
  x xdotool mousemove --window "$win" 14 14 click 1
  wait_for "the window menu" popup_shown || return 1
  x xdotool key --delay 50 "${keys[@]}" Return
  wait_for "the window menu to close" popup_gone
}

# start WM: Xvfb, the window manager (openbox or none) and the program.
start() {
  Xvfb -displayfd 3 -noreset -screen 0 1600x900x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
  number="$(cat "$dir/display")"
  : >"$dir/display"
  if [ "$1" = openbox ]; then
    # Openbox with its stock configuration.
    HOME="$dir/home" DISPLAY=":$number" openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    wm_pid=$!
    wait_for "Openbox" eval 'x xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || return 1
  fi
  env -i PATH=/usr/bin:/bin HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" LANG=C DISPLAY=":$number" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus" QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Fusion \
    "$program" >"$dir/app.log" 2>&1 </dev/null &
  app_pid=$!
  find_window() { win=$(x xdotool search --onlyvisible --name '^NORVA SearchTool$' 2>/dev/null | head -1); [ -n "$win" ]; }
  wait_for "the window" find_window && settled
}

# maximise HOW / restore HOW, HOW being menu (the window's own menu) or wm
# (the window manager, asked as its title bar's buttons ask it).
maximise() {
  case "$1" in
    menu) window_menu 2 ;;
    wm) x wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz ;;
  esac
}
restore() {
  case "$1" in
    menu) window_menu 1 ;;
    wm) x wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz ;;
  esac
}

# label | window manager | maximised and restored by
while IFS='|' read -r label wm how; do
  if ! start "$wm"; then
    check "$label: the window is shown" false
    end_all
    continue
  fi
  size_before="$(client_size)"
  min_before="$(minimum_hint)"
  echo "  $label: before: size $size_before, minimum $min_before, frame $(frame_size)"
  if [ "$wm" = openbox ]; then
    frame="$(frame_size)"
    whole="$((${min_before%x*} + ${frame%x*}))x$((${min_before#*x} + ${frame#*x}))"
    check "$label: the minimum with Openbox's frame is 846x478 (is $min_before with a frame of $frame)" \
      test "$whole" = 846x478
  else
    check "$label: without a window manager the window opens at 830x440 (is $size_before), its minimum" \
      test "$size_before" = 830x440 -a "$min_before" = 830x440
  fi

  maximise "$how"
  if [ "$wm" = openbox ]; then
    wait_for "the window to be maximised" maximised
    check "$label: the window is maximised" maximised
  fi
  settled
  echo "  $label: maximised: size $(client_size), minimum $(minimum_hint), frame $(frame_size)"

  restore "$how"
  [ "$wm" = openbox ] && wait_for "the window to be restored" not_maximised
  settled
  size_after="$(client_size)"
  min_after="$(minimum_hint)"
  echo "  $label: restored: size $size_after, minimum $min_after, frame $(frame_size)"
  check "$label: restored, the window has its size again ($size_before, is $size_after)" \
    test "$size_after" = "$size_before"
  check "$label: restored, the minimum is the one before ($min_before, is $min_after)" \
    test "$min_after" = "$min_before"
  end_all
done <<'CASES'
openbox, window menu|openbox|menu
openbox, title bar|openbox|wm
no window manager, window menu|none|menu
CASES
checks_result
