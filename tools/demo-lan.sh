#!/usr/bin/env bash
# The real program on a real X display (Xvfb) inside a test LAN with simulated
# cameras, driven as an operator would: the password typed, Search clicked.
# Takes a screenshot once the search has ended.  Needs root.
#   tools/demo-lan.sh BUILD_DIR OUT.png [LANG]
set -uo pipefail
export NORVA_BUILD_DIR="$(cd "$1" && pwd)"
out="$(realpath -m "$2")"
lang="${3:-en_US.UTF-8}"
. "$(dirname "$0")/../tests/lan/lib.sh"
lan_setup
scenario="$LAN_DIR/demo.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=admin123
camera TK-S10     10.77.1.10/16 rev=2.10
camera TK-G6      10.77.1.11/16 rev=1.4.2
camera TK-R353N   10.77.1.12/16 net=1.20 sys=1.05 cam=2.00 lens=1.01 mode=TK-R353YKP
camera TK-P97     10.77.1.13/24 version=03.12.7 reply=group
camera TK-R41     10.77.1.14/16 rev=4.1.0
camera TK-S490RK  10.77.1.15/16 rev=3.02
camera TK-P491    10.77.1.16/16 rev=5.0.3 reply=both
camera TK-F4      10.77.1.17/16 rev=F4-0.9
SCENARIO
lan_start_camsim "$scenario"

display=":$((200 + RANDOM % 100))"
lan_host_bg Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp
sleep 1
on_display() { DISPLAY="$display" lan_host "$@"; }
DISPLAY="$display" LANG="$lang" LC_ALL= lan_host_bg "$NORVA_BUILD_DIR/norva-search"
for _ in $(seq 100); do on_display xdotool search --onlyvisible --name NORVA >/dev/null 2>&1 && break; sleep 0.1; done
win=$(on_display xdotool search --onlyvisible --name "NORVA" 2>/dev/null | head -1)
sleep 0.5
# Click into the password edit (left 668+, top 76 in the client area), type,
# then click Search (left 645, top 28).
on_display xdotool mousemove --window "$win" 700 85 click 1
on_display xdotool type --delay 20 'admin123'
on_display xdotool mousemove --window "$win" 670 38 click 1
sleep 5
on_display xdotool mousemove --window "$win" 200 100 click 1
sleep 0.5
on_display import -window "$win" "$out"
echo "wrote $out"
