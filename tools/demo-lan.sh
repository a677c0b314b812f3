#!/usr/bin/env bash
# The window listing the cameras of the demo's test LAN (tools/demo-cameras.txt,
# the cameras of `sudo make demo`), as the README and the metainfo show it:
# the real program on a real X display (Xvfb) inside the test LAN, driven as
# an operator would: the password typed, Search clicked, the report of the
# camera that refuses connections closed with its OK.  A screenshot of the
# window once the search has ended.  Needs root (the LAN's namespaces);
# nothing is sent outside them.
#   tools/demo-lan.sh BUILD_DIR OUT.png [LANG]      (sudo make screenshot)
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: tools/demo-lan.sh BUILD_DIR OUT.png [LANG]" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "The screenshot's test LAN is made of network namespaces and needs root: run sudo make screenshot" >&2
  exit 1
fi
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "needs $tool: tools/install-deps.sh --with-screenshot installs it" >&2; exit 1; }
done
here="$(cd "$(dirname "$0")" && pwd)"
NORVA_BUILD_DIR="$(cd "$1" && pwd)"
export NORVA_BUILD_DIR
out="$(realpath -m "$2")"
lang="${3:-en_US.UTF-8}"
scenario="$here/demo-cameras.txt"
password="$(sed -n 's/^defaults .*password=\([^ ]*\).*/\1/p' "$scenario" | head -1)"
total="$("$NORVA_BUILD_DIR/tools/camsim/norva-camsim" check "$scenario" | sed -n 's/^cameras=//p')"
. "$here/../tests/lan/lib.sh"
lan_setup
lan_start_camsim "$scenario"

# Xvfb takes the first free display and names it.
lan_host_bg Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp 3>"$LAN_DIR/display"
for _ in $(seq 100); do [ -s "$LAN_DIR/display" ] && break; sleep 0.1; done
on_display() { DISPLAY=":$(cat "$LAN_DIR/display")" lan_host "$@"; }
mkdir -p "$LAN_DIR/home"
HOME="$LAN_DIR/home" DISPLAY=":$(cat "$LAN_DIR/display")" LANG="$lang" LC_ALL='' QT_QPA_PLATFORM=xcb \
  lan_host_bg "$NORVA_BUILD_DIR/norva-search"
app=$LAN_LAST_PID
win=""
for _ in $(seq 100); do
  win=$(on_display xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "the window did not open" >&2; exit 1; }
sleep 0.5
# Click into the password edit (left 668, top 76 in the client area), type,
# then click Search (left 645, top 28).
on_display xdotool mousemove --window "$win" 700 85 click 1
on_display xdotool type --delay 20 "$password"
on_display xdotool mousemove --window "$win" 670 38 click 1
# The camera that refuses connections is reported in a box of its own; its
# OK (Return) lets the search go on.  The search has ended when the status
# line counts every camera: the window's name for assistive technology is
# not readable here, so the list's rows are waited for by time, and the
# reports by their boxes.
for _ in $(seq 150); do
  box=$(on_display xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$win" | head -1)
  if [ -n "$box" ]; then
    on_display xdotool windowfocus --sync "$box" key Return 2>/dev/null
  fi
  sleep 0.1
done
# The first row selected, the pointer out of the way.
on_display xdotool mousemove --window "$win" 200 52 click 1 mousemove 0 0
sleep 0.5
mkdir -p "$(dirname "$out")"
on_display import -window "$win" "$out"
# The window before its X server.
lan_end_pid "$app"
echo "wrote $out: the window listing the $total cameras of tools/demo-cameras.txt"
