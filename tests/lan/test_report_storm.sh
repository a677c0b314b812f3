#!/usr/bin/env bash
# A storm of connection reports and the ways out of it, on an X display with
# a real window manager (Openbox), in the test LAN.  Six cameras refuse
# connections (three TK-R353N, each asked up to five times, and three
# TK-S10): a search with a password raises one report per refused request.
#   - Escape on a report is its OK: the report goes and the next one comes.
#   - A click on Cancel while a report is up closes that report and stops
#     the search: no further report comes, and Search takes a click again
#     within a second.
#   - The window manager's Close on the main window while a report is up
#     ends the program within a second, with exit status 0.
. "$(dirname "$0")/lib.sh"
for tool in Xvfb xdotool openbox wmctrl xprop; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
lan_setup
scenario="$LAN_DIR/cams.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=pw http=refuse
camera TK-R353N 10.77.1.10/16
camera TK-R353N 10.77.1.11/16
camera TK-R353N 10.77.1.12/16
camera TK-S10 10.77.1.13/16
camera TK-S10 10.77.1.14/16
camera TK-S10 10.77.1.15/16
SCENARIO
lan_start_camsim "$scenario"

# An X display with Openbox.
lan_x_desktop

HOME="$LAN_DIR/home" DISPLAY="$display" LANG=C LC_ALL='' DBUS_SESSION_BUS_ADDRESS="unix:path=$LAN_DIR/no-session-bus" \
  lan_host_bg "$NORVA_BUILD_DIR/norva-search"
program=$LAN_LAST_PID
x_clients+=("$program")
for _ in $(seq 300); do x xdotool search --onlyvisible --name '^NORVA SearchTool$' >/dev/null 2>&1 && break; sleep 0.1; done
win=$(x xdotool search --onlyvisible --name '^NORVA SearchTool$' | head -1)
lan_check "the window is shown" test -n "$win"
[ -n "$win" ] || { lan_result; exit 1; }

# The report: a visible window with the caption that is not the main window.
report() { x xdotool search --onlyvisible --name '^NORVA SearchTool$' 2>/dev/null | grep -vx "$win" | head -1; }
# Waits up to $2 tenths of a second (default 100) for a report other than $1.
wait_report() {
  local id=""
  for _ in $(seq "${2:-100}"); do
    id=$(report)
    [ -n "$id" ] && [ "$id" != "${1:-}" ] && break
    id=""
    sleep 0.1
  done
  echo "$id"
}
# Waits up to $2 tenths of a second for window $1 to be gone.
gone_within() {
  for _ in $(seq "$2"); do
    x xdotool search --onlyvisible --name '^NORVA SearchTool$' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}
no_report_for() { [ -z "$(wait_report "" "$1")" ]; }

# Client coordinates from the window's template: password edit at 669,76,
# Search at 645,28 and Cancel at 728,28 (60 x 23).
x xdotool mousemove --window "$win" 700 87 click 1
x xdotool type --delay 15 'pw'
x xdotool mousemove --window "$win" 670 38 click 1

# Escape on a report is its OK.
first=$(wait_report)
lan_check "the first connection report is shown" test -n "$first"
sleep 0.3
x xdotool key Escape
second=$(wait_report "$first")
lan_check "Escape closes the report" gone_within "$first" 10
lan_check "the next report comes after it" test -n "$second"

# Cancel while a report is up.
sleep 0.3
x xdotool mousemove --window "$win" 758 39 click 1
lan_check "a click on Cancel closes the report up at that moment within a second" gone_within "$second" 10
lan_check "no further report comes after Cancel" no_report_for 40
# Search again, a second after Cancel: it takes the click, and the new
# search raises its reports.
x xdotool mousemove --window "$win" 670 38 click 1
third=$(wait_report "" 100)
lan_check "Search takes a click a second after Cancel (the new search reports)" test -n "$third"

# The window manager's Close on the main window while a report is up.
if [ -n "$third" ]; then
  x wmctrl -i -c "$win"
  ended=no
  for _ in $(seq 10); do
    kill -0 "$program" 2>/dev/null || { ended=yes; break; }
    sleep 0.1
  done
  lan_check "the window manager's Close ends the program within a second while a report is up" test "$ended" = yes
  wait "$program"
  status=$?
  lan_check "the program ends with status 0 (was $status)" test "$status" -eq 0
fi
lan_result
