#!/usr/bin/env bash
# Every text of the window fits its control at the desktop's scales, on a
# real X display (Xvfb): tst_text_fit (the real main window and About box,
# in English and Japanese) runs at 1x, then at 1.25x, 1.5x, 1.75x and 2x as
# QT_SCALE_FACTOR sets them and at 1.5x and 2x as the desktop's Xft.dpi
# does.  Each scaled run's layout (every visible control's place, in
# unscaled pixels) is compared with the 1x run's: the window is the same at
# every scale, only drawn with more pixels.
#
#   text_fit.sh TST_TEXT_FIT
#
# Nothing is sent: no search is started.  No root needed.
set -u
binary="${1:?usage: $0 TST_TEXT_FIT}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../support/checks.sh"
for tool in Xvfb xprop; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

dir="$(mktemp -d "${TMPDIR:-/tmp}/norva-text-fit.XXXXXX")"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/run"
chmod 700 "$dir/run"
# Xvfb takes the first free display and names it; it keeps the root
# window's properties (Xft.dpi) when the last client leaves.
Xvfb -displayfd 3 -noreset -screen 0 1900x1000x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
display=":$(cat "$dir/display")"

# label | Xft.dpi | QT_SCALE_FACTOR
while IFS='|' read -r label dpi qt_scale; do
  extra=()
  [ "$qt_scale" = - ] || extra=(QT_SCALE_FACTOR="$qt_scale")
  if [ "$dpi" = - ]; then
    DISPLAY="$display" xprop -root -remove RESOURCE_MANAGER
  else
    DISPLAY="$display" xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:"$'\t'"$dpi"$'\n'
  fi
  env -i PATH=/usr/bin:/bin HOME="$dir" XDG_RUNTIME_DIR="$dir/run" LANG=C DISPLAY="$display" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus" QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Fusion \
    NORVA_LAYOUT_FILE="$dir/$label.layout" "${extra[@]}" timeout 60 "$binary" >"$dir/$label.log" 2>&1 </dev/null
  status=$?
  check "$label: every text fits its control (English and Japanese)" test "$status" -eq 0
  [ "$status" -eq 0 ] || grep -E '^(FAIL|  )' "$dir/$label.log" | grep -v '^   Loc' | sed 's/^/  /'
  [ "$status" -eq 0 ] && [ ! -s "$dir/$label.layout" ] && tail -5 "$dir/$label.log"
  if [ "$label" != 1x ]; then
    check "$label: the controls are where the 1x layout has them" cmp -s "$dir/1x.layout" "$dir/$label.layout"
    cmp -s "$dir/1x.layout" "$dir/$label.layout" || diff "$dir/1x.layout" "$dir/$label.layout" | head -10 | sed 's/^/  /'
  fi
done <<'CASES'
1x|-|-
1.25x|-|1.25
1.5x|-|1.5
1.75x|-|1.75
2x|-|2
1.5x-xft-dpi-144|144|-
2x-xft-dpi-192|192|-
CASES
checks_result
