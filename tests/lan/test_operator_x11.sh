#!/usr/bin/env bash
# The real program on a real X display (Xvfb), inside the test LAN, used as an
# operator uses it: the password typed and Search clicked with the mouse,
# CTRL+C read back from the X clipboard, a double click, the context menu and
# the keyboard's menu keys opening a camera's page in a recording "browser".
. "$(dirname "$0")/lib.sh"
for tool in Xvfb xdotool xclip; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
lan_setup
scenario="$LAN_DIR/cams.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=pw
camera TK-S10   10.77.1.10/16 rev=2.10
camera TK-G6    10.77.1.11/16 rev=1.4.2
camera TK-R353N 10.77.1.12/16 net=1 sys=2 cam=3 lens=4 mode=TK-R353YKP
camera TK-S10   10.77.1.13/16 raw=system.id=TK"Q%0D%0A"(10.77.1.13/16)%26200%20OK%0D%0A
camera TK-S10   10.77.1.14/16 raw=system.id==HYPERLINK("x")(10.77.1.14/16)%26200%20OK%0D%0A
camera TK-S10   10.77.1.15/16 raw=system.id=TK-S10(a@x.example/16)%26200%20OK%0D%0A
SCENARIO
lan_start_camsim "$scenario"

# A browser that writes its arguments, one per line.
browser="$LAN_DIR/browser.sh"
lan_recording_browser "$browser" "$LAN_DIR/browser.log"

# Xvfb takes the first free display and names it once it listens: a display
# number picked at random may be another server's, or a socket left behind.
lan_host_bg Xvfb -displayfd 3 -noreset -screen 0 1024x640x24 -nolisten tcp 3>"$LAN_DIR/display"
for _ in $(seq 100); do [ -s "$LAN_DIR/display" ] && break; sleep 0.1; done
display=":$(cat "$LAN_DIR/display")"
x() { DISPLAY="$display" lan_host "$@"; }
DISPLAY="$display" BROWSER="$browser" LANG=C LC_ALL= lan_host_bg "$NORVA_BUILD_DIR/norva-search"
for _ in $(seq 100); do x xdotool search --onlyvisible --name 'NORVA SearchTool' >/dev/null 2>&1 && break; sleep 0.1; done
win=$(x xdotool search --onlyvisible --name 'NORVA SearchTool' | head -1)
lan_check "the window is shown with its caption" test -n "$win"

# Client coordinates come from the window's template: password edit at
# 669,76 (size 93x23), Search at 645,28, the list's first row near 100,51.
x xdotool mousemove --window "$win" 700 87 click 1
x xdotool type --delay 15 'pw'
x xdotool mousemove --window "$win" 670 38 click 1
# The search takes a little over three seconds, the versions a moment more.
sleep 5
x xdotool mousemove --window "$win" 100 52 click 1
x xdotool key ctrl+c
sleep 0.5
x xclip -selection clipboard -o >"$LAN_DIR/clip.txt" 2>/dev/null
# Cameras' texts keep their rows: a quote is doubled, a formula is quoted.
expected=$(printf '"No.","Model","IP Address","Subnet Mask","  Version"\r\n"001","TK-S10","10.77.1.10","255.255.0.0","2.10"\r\n"002","TK-G6","10.77.1.11","255.255.0.0","1.4.2"\r\n"003","TK-R353YKP","10.77.1.12","255.255.0.0","1/ 2/ 3/ 4"\r\n"004","TK""Q\r\n""","10.77.1.13","255.255.0.0","R1.13"\r\n"005","'"'"'=HYPERLINK(""x"")","10.77.1.14","255.255.0.0","R1.14"\r\n"006","TK-S10","a@x.example","255.255.0.0",""\r\n')
lan_check "CTRL+C puts the whole list on the X clipboard as CSV, every row whole" test "$(cat "$LAN_DIR/clip.txt")" = "$expected"

x xdotool mousemove --window "$win" 100 64 click --repeat 2 --delay 80 1
sleep 1
lan_check "a double click opens the camera's built-in viewer" grep -qxF 'https://10.77.1.11/g6viewer/g6monitor.html' "$LAN_DIR/browser.log"
# Setting page, then the context menu's single item.
x xdotool mousemove --window "$win" 676 153 click 1
x xdotool mousemove --window "$win" 100 52 click 3
sleep 0.5
x xdotool key Down Return
sleep 1
lan_check "the context menu opens the selected camera's setting page" \
  grep -qxF 'http://10.77.1.10/cgi-bin/display.cgi?basicmenu1.html' "$LAN_DIR/browser.log"
# From the keyboard: the Menu key and Shift+F10 open the same menu at the
# current row, wherever the pointer is, and its item opens that row's page.
x xdotool mousemove --window "$win" 100 52 click 1
x xdotool mousemove --window "$win" 400 300
x xdotool key Down Down
x xdotool key Menu
sleep 0.5
x xdotool key Down Return
sleep 1
lan_check "the Menu key's menu opens the current row's setting page" \
  bash -c 'tail -1 "$1" | grep -q "^https\?://10\.77\.1\.12/"' _ "$LAN_DIR/browser.log"
x xdotool key Up
x xdotool key shift+F10
sleep 0.5
x xdotool key Down Return
sleep 1
lan_check "Shift+F10's menu opens the current row's setting page" \
  bash -c 'tail -1 "$1" | grep -q "^https\?://10\.77\.1\.11/"' _ "$LAN_DIR/browser.log"
# A reply from 10.77.1.15 that names a@x.example (in a browser: the host
# x.example) is listed, but its page is not opened: a box says why.
boxes() { x xdotool search --onlyvisible --name 'NORVA SearchTool' 2>/dev/null | wc -l; }
x xdotool mousemove --window "$win" 100 112 click --repeat 2 --delay 80 1
for _ in $(seq 30); do [ "$(boxes)" -ge 2 ] && break; sleep 0.1; done
lan_check "a double click on a forged reply's row opens a box instead of its page" test "$(boxes)" -eq 2
x xdotool key Escape
for _ in $(seq 30); do [ "$(boxes)" -eq 1 ] && break; sleep 0.1; done
lan_check "Escape closes that box" test "$(boxes)" -eq 1
lan_check "the forged reply's page was not opened" bash -c '! grep -q "x\.example" "$1"' _ "$LAN_DIR/browser.log"
lan_check "each launch passes the URL as the one argument" test "$(wc -l <"$LAN_DIR/browser.log")" -eq 4
lan_result
