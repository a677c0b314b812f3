#!/usr/bin/env bash
# View Help on a real X display (Xvfb), from the window's own menu, in each
# language: the real program, copied with the user guides that the build
# puts beside it into a folder of its own, starts a recording xdg-open on
# the guide of the window's language, norva-searchReadme.txt in English,
# norva-searchReadme.ja.txt in Japanese, and the English guide in Japanese
# where the Japanese one is missing.
#
#   test_view_help.sh NORVA_SEARCH
#
# Nothing is sent: no search is started.  No root needed.
set -u
program="${1:?usage: $0 NORVA_SEARCH}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../support/checks.sh"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

built="$(dirname "$program")"
for guide in norva-searchReadme.txt norva-searchReadme.ja.txt; do
  check "the build puts $guide beside the program" test -s "$built/$guide"
done

dir="$(mktemp -d "${TMPDIR:-/tmp}/norva-view-help.XXXXXX")"
xvfb_pid=""
app_pid=""
# The X client ends before the X server.
end_all() {
  for p in $app_pid $xvfb_pid; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
  app_pid=""
  xvfb_pid=""
}
trap 'end_all; rm -rf "$dir"' EXIT
mkdir -p "$dir/run" "$dir/home" "$dir/fakebin"
chmod 700 "$dir/run"

# The recording viewer: its arguments, one a line.
cat >"$dir/fakebin/xdg-open" <<EOF
#!/bin/sh
for a in "\$@"; do echo "\$a"; done >'$dir/viewer.tmp'
mv '$dir/viewer.tmp' '$dir/viewer.log'
EOF
chmod 755 "$dir/fakebin/xdg-open"

Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
number="$(cat "$dir/display")"
x() { DISPLAY=":$number" "$@"; }

win=""
find_window() { win=$(x xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -1); [ -n "$win" ]; }
popup_shown() { x xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -qvx "$win"; }
viewer_ran() { [ -s "$dir/viewer.log" ]; }

# label | LANG | the guides beside the program | the guide the viewer gets
while IFS='|' read -r label lang guides expected; do
  folder="$dir/$label"
  mkdir -p "$folder"
  cp "$program" "$folder/norva-search"
  for guide in $guides; do cp "$built/$guide" "$folder/"; done
  rm -f "$dir/viewer.log"
  env -i PATH="$dir/fakebin:/usr/bin:/bin" HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" LANG="$lang" \
    DISPLAY=":$number" DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus" QT_QPA_PLATFORM=xcb \
    "$folder/norva-search" >"$dir/app.log" 2>&1 </dev/null &
  app_pid=$!
  if ! wait_for "the window" find_window; then
    check "$label: the window is shown" false
    end_all
    continue
  fi
  # The window menu's button, then View Help: from a normal window Down
  # steps over the disabled Restore to Minimize, Maximize, Close, then past
  # the separator to View Help.
  x xdotool mousemove --window "$win" 14 14 click 1
  wait_for "the window menu" popup_shown &&
    x xdotool key --delay 50 Down Down Down Down Return
  wait_for "the viewer" viewer_ran
  check "$label: View Help opens $expected, the one argument" \
    test "$(cat "$dir/viewer.log" 2>/dev/null)" = "$folder/$expected"
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
done <<'CASES'
English|C|norva-searchReadme.txt norva-searchReadme.ja.txt|norva-searchReadme.txt
Japanese|ja_JP.UTF-8|norva-searchReadme.txt norva-searchReadme.ja.txt|norva-searchReadme.ja.txt
Japanese without its guide|ja_JP.UTF-8|norva-searchReadme.txt|norva-searchReadme.txt
CASES
checks_result
