#!/usr/bin/env bash
# Connection reports and the operator's keyboard, on an X display with a
# real window manager (Openbox), in the test LAN.  Two cameras refuse
# connections, so the end of the search raises two reports, one after the
# other.  The operator clicks Search and then clicks into another program
# (an xmessage window) before the first report comes: that report must not
# become the active window nor take the keyboard, keys typed into the other
# program must not dismiss it, and the window manager must mark it as
# wanting attention.  The operator then clicks the utility's Close button:
# the open report keeps the click from the window, as a modal box does, and
# comes forward with the keyboard, so Return closes it.  The second report
# comes while the program is active and, as before, is the active window
# and takes the keyboard (Return closes it).
. "$(dirname "$0")/lib.sh"
for tool in Xvfb xdotool xprop xmessage openbox; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
lan_setup
scenario="$LAN_DIR/cams.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=pw
camera TK-S10 10.77.1.10/16 rev=2.10
camera TK-S10 10.77.1.11/16 http=refuse
camera TK-G6  10.77.1.12/16 http=refuse
SCENARIO
lan_start_camsim "$scenario"

# An X display with Openbox.
lan_x_desktop

# The other program, to the right of the utility's window.
DISPLAY="$display" lan_host_bg xmessage -geometry 300x120+1250+600 -buttons '' -title other-program \
  'The operator types here.'
x_clients+=("$LAN_LAST_PID")
for _ in $(seq 300); do x xdotool search --onlyvisible --name '^other-program$' >/dev/null 2>&1 && break; sleep 0.1; done
other=$(x xdotool search --onlyvisible --name '^other-program$' | head -1)

# No session bus: none is started for the window either (dbus-launch).
HOME="$LAN_DIR/home" DISPLAY="$display" LANG=C LC_ALL='' DBUS_SESSION_BUS_ADDRESS="unix:path=$LAN_DIR/no-session-bus" \
  lan_host_bg "$NORVA_BUILD_DIR/norva-search"
x_clients+=("$LAN_LAST_PID")
for _ in $(seq 300); do x xdotool search --onlyvisible --name '^NORVA SearchTool$' >/dev/null 2>&1 && break; sleep 0.1; done
win=$(x xdotool search --onlyvisible --name '^NORVA SearchTool$' | head -1)
lan_check "both windows are shown" test -n "$win" -a -n "$other"
if [ -z "$win" ] || [ -z "$other" ]; then
  lan_result
  exit 1
fi

active() { x xdotool getactivewindow 2>/dev/null; }
# The X input focus, as the window id xdotool names for it (Openbox gives
# the focus to the client window itself).
focused() { x xdotool getwindowfocus 2>/dev/null; }
# The report: a visible window with the caption that is not the main window.
report() { x xdotool search --onlyvisible --name '^NORVA SearchTool$' 2>/dev/null | grep -vx "$win" | head -1; }
wait_report() {
  local id=""
  for _ in $(seq 200); do
    id=$(report)
    [ -n "$id" ] && [ "$id" != "${1:-}" ] && break
    id=""
    sleep 0.1
  done
  echo "$id"
}
net_wm_state() { x xprop -id "$1" _NET_WM_STATE 2>/dev/null; }
wants_attention() { net_wm_state "$1" | grep -q _NET_WM_STATE_DEMANDS_ATTENTION; }
no_attention_mark() { ! wants_attention "$1"; }
still_shown() { x xdotool search --onlyvisible --name '^NORVA SearchTool$' 2>/dev/null | grep -qx "$1"; }
gone() { ! still_shown "$1"; }
is_active() { [ "$(active)" = "$1" ]; }
has_focus() { [ "$(focused)" = "$1" ]; }

# Client coordinates from the window's template: password edit at 669,76,
# Search at 645,28.
x xdotool mousemove --window "$win" 700 87 click 1
x xdotool type --delay 15 'pw'
lan_check "the utility is the active window while the operator types the password" is_active "$win"
x xdotool mousemove --window "$win" 670 38 click 1
# The operator turns to the other program; the search takes about three
# seconds, the reports come right after it.
sleep 0.5
x xdotool mousemove --window "$other" 150 40 click 1
sleep 0.3
lan_check "the other program is the active window before the first report" is_active "$other"

first=$(wait_report)
lan_check "the first connection report is shown" test -n "$first"
sleep 1
lan_log "active $(active), focus $(focused), other $other, report $first: $(net_wm_state "$first")"
lan_check "the report leaves the other program the active window" is_active "$other"
lan_check "the report leaves the keyboard focus with the other program" has_focus "$other"
lan_check "the window manager marks the report as wanting attention" wants_attention "$first"
# Keys the operator goes on typing reach the other program, not the report.
x xdotool key --delay 50 Return space Escape
sleep 0.5
lan_check "keys typed into the other program leave the report open" still_shown "$first"
lan_check "keys typed into the other program leave it the active window" is_active "$other"

# The operator turns back to the utility and clicks its Close button: the
# report stands between, as a modal box does: the click closes nothing, and
# the report comes forward with the keyboard, so Return closes it.
x xdotool mousemove --window "$win" 729 414 click 1
sleep 1
lan_check "turning back to the utility brings the report forward as the active window" is_active "$first"
lan_check "turning back to the utility gives the report the keyboard focus" has_focus "$first"
x xdotool key Return
second=$(wait_report "$first")
lan_check "Return closes the report once the operator has turned to it" gone "$first"
lan_check "the second report is shown" test -n "$second"
sleep 1
lan_log "active $(active), focus $(focused), report $second: $(net_wm_state "$second")"
lan_check "a report raised while the utility is active becomes the active window" is_active "$second"
lan_check "a report raised while the utility is active takes the keyboard focus" has_focus "$second"
lan_check "a report raised while the utility is active is not marked as wanting attention" no_attention_mark "$second"
x xdotool key Return
sleep 0.5
lan_check "Return typed right away closes it" gone "$second"
lan_check "the utility is active again after the reports" is_active "$win"
# Had the click on Close reached the window, it would have ended once the
# reports were gone.
sleep 1
lan_check "the click on Close while the report was open did not reach the window" still_shown "$win"
lan_result
