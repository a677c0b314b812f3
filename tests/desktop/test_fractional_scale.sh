#!/usr/bin/env bash
# The device list's frame at the desktop's scales, on a real X display
# (Xvfb): the window is drawn at 1x, 1.25x, 1.5x, 1.75x and 2x (the desktop's
# Xft.dpi, or QT_SCALE_FACTOR), and at 1.5x also after the window was made
# one unscaled pixel higher, which puts the list's right and bottom sides on
# whole device pixels.  At every scale all four sides of the frame must be
# on the screen: the screen is read from Xvfb's framebuffer and each side's
# place is computed from the window's layout (the list keeps 20 pixels to
# the left, 29 above, 198 to the right and 19 below, unscaled).
#
#   test_fractional_scale.sh NORVA_SEARCH
#
# Nothing is sent: no search is started.  No root needed.
set -u
program="${1:?usage: $0 NORVA_SEARCH}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../support/checks.sh"
for tool in Xvfb xdotool xprop python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

dir="$(mktemp -d "${TMPDIR:-/tmp}/norva-scale.XXXXXX")"
xvfb_pid=""
app_pid=""
cleanup() {
  for p in $app_pid $xvfb_pid; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/fb" "$dir/run"
chmod 700 "$dir/run"

# Xvfb takes the first free display and names it; it keeps the root
# window's properties (Xft.dpi) when the last client leaves.
Xvfb -displayfd 3 -noreset -screen 0 1900x1000x24 -nolisten tcp -fbdir "$dir/fb" 3>"$dir/display" \
  >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
number="$(cat "$dir/display")"
x() { DISPLAY=":$number" "$@"; }

# shot LABEL DPI QT_SCALE WIDTHxHEIGHT: the window at the desktop's DPI (or
# none) and QT_SCALE_FACTOR (or none), resized to WIDTHxHEIGHT device pixels
# (or not); its screen in $dir/LABEL.xwd and its geometry in $dir/LABEL.geo.
shot() {
  local label="$1" dpi="$2" qt_scale="$3" size="$4" win="" extra=()
  [ "$qt_scale" = - ] || extra=(QT_SCALE_FACTOR="$qt_scale")
  if [ "$dpi" = - ]; then
    x xprop -root -remove RESOURCE_MANAGER
  else
    x xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:"$'\t'"$dpi"$'\n'
  fi
  env -i PATH=/usr/bin:/bin HOME="$dir" XDG_RUNTIME_DIR="$dir/run" LANG=C DISPLAY=":$number" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus" QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Fusion \
    "${extra[@]}" "$program" >"$dir/$label.log" 2>&1 </dev/null &
  app_pid=$!
  for _ in $(seq 100); do
    win=$(x xdotool search --onlyvisible --name '^NORVA SearchTool$' 2>/dev/null | head -1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  if [ -n "$win" ] && [ "$size" != - ]; then
    x xdotool windowsize "$win" "${size%x*}" "${size#*x}"
  fi
  # The pointer out of the way, then a moment for the last repaint.
  x xdotool mousemove 0 0
  sleep 1.5
  [ -n "$win" ] && x xdotool getwindowgeometry --shell "$win" >"$dir/$label.geo"
  cp "$dir/fb/Xvfb_screen0" "$dir/$label.xwd"
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
}

# frame_drawn LABEL SCALE: all four sides of the list's frame are on the
# screen of run LABEL, whose window has SCALE device pixels per pixel.
frame_drawn() {
  local label="$1" scale="$2" X Y WIDTH HEIGHT cx cy side share ok=0
  [ -s "$dir/$label.geo" ] || return 1
  eval "$(grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$' "$dir/$label.geo")"
  cx=$(python3 -c "print(round($WIDTH / $scale))")
  cy=$(python3 -c "print(round($HEIGHT / $scale))")
  python3 "$here/list_frame.py" "$dir/$label.xwd" "$X" "$Y" "$scale" 20 29 $((cx - 218)) $((cy - 48)) \
    >"$dir/$label.frame"
  while read -r side share; do
    if python3 -c "import sys; sys.exit(0 if $share >= 0.9 else 1)"; then :; else
      echo "  $label: the frame's $side side is missing (drawn along $share of it)" >&2
      ok=1
    fi
  done <"$dir/$label.frame"
  return "$ok"
}

# label | Xft.dpi | QT_SCALE_FACTOR | scale | window size
while IFS='|' read -r label dpi qt_scale scale size; do
  shot "$label" "$dpi" "$qt_scale" "$size"
  check "$label: the device list's frame has all four sides" frame_drawn "$label" "$scale"
done <<'CASES'
1x|-|-|1|-
1.5x-xft-dpi-144|144|-|1.5|-
1.5x-xft-dpi-144-resized-1245x661|144|-|1.5|1245x661
1.5x-qt-scale-factor|-|1.5|1.5|-
1.25x|-|1.25|1.25|-
1.75x|-|1.75|1.75|-
2x-xft-dpi-192|192|-|2|-
CASES
checks_result
