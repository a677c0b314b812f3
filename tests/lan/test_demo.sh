#!/usr/bin/env bash
# sudo make demo (tools/demo.sh): without root it says so; without a display
# it prints the twelve cameras with their versions and skips the window; on
# an X display (Xvfb) the window in the demo's LAN finds the same cameras;
# Ctrl+C at each stage, and the window's Close, leave no namespace, process
# or file of the demo behind.
. "$(dirname "$0")/lib.sh"
lan_require_root
lan_require_camsim
DEMO="$LAN_SRC_DIR/tools/demo.sh"
WORK="$(mktemp -d /tmp/norva-demo-test.XXXXXX)"
DEMO_SID=""
DEMO_RUNS=0
XVFB_PID=""
cleanup() {
  # Only what this test started: the demo's own process group and Xvfb.
  [ -n "$DEMO_SID" ] && kill -TERM -- "-$DEMO_SID" 2>/dev/null
  [ -n "$XVFB_PID" ] && lan_end_pid "$XVFB_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_demo OUT [VAR=VALUE...]: the demo in a session of its own, with
# SIGINT at its default as in a terminal; DEMO_SID is its session, process
# group and pid.  Every process of the demo inherits DEMO_MARK in its
# environment, and DEMO_NETNS holds its namespaces' inodes once made.
start_demo() {
  local out="$1"
  shift
  DEMO_RUNS=$((DEMO_RUNS + 1))
  DEMO_MARK="NORVA_DEMO_TEST_RUN=$$.$DEMO_RUNS.$RANDOM"
  DEMO_NETNS=""
  env -u DISPLAY "$DEMO_MARK" "$@" setsid env --default-signal=INT bash "$DEMO" "$NORVA_BUILD_DIR" >"$out" 2>&1 </dev/null &
  DEMO_SID=$!
  local names name
  lan_wait_for "$out" '^\[lan\] namespaces ' 30 || return 0
  names=$(sed -n 's/^\[lan\] namespaces \([^ ]*\) (host) and \([^ ]*\) (cameras), .*/\1 \2/p' "$out")
  for name in $names; do
    DEMO_NETNS+=" $(stat -L -c %i "/run/netns/$name" 2>/dev/null)"
  done
}
# finish_demo: waits for the demo (60 s at most) and sets DEMO_RC.
finish_demo() {
  for _ in $(seq 600); do kill -0 "$DEMO_SID" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$DEMO_SID" 2>/dev/null; then
    echo "the demo did not end within 60 s" >&2
    kill -TERM -- "-$DEMO_SID" 2>/dev/null
  fi
  wait "$DEMO_SID"
  DEMO_RC=$?
}
interrupt_demo() { kill -INT -- "-$DEMO_SID"; }
# The processes left of the demo, one "PID REASON" a line: in its session,
# in one of its network namespaces (which a process keeps alive after
# `ip netns del`), or with its mark in their environment (daemons that left
# the session and the namespace).  An inode that a live named namespace holds
# now was handed on to another namespace and is not the demo's.
demo_processes() {
  local proc pid ns inode named
  named=" $(stat -L -c %i /run/netns/* 2>/dev/null | tr '\n' ' ') "
  pgrep -s "$DEMO_SID" | sed 's/$/ in the session/'
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    ns=$(readlink "$proc/ns/net" 2>/dev/null) || continue
    for inode in $DEMO_NETNS; do
      [ "$ns" = "net:[$inode]" ] && [[ $named != *" $inode "* ]] && echo "$pid in a network namespace of the demo"
    done
    grep -qzxF -- "$DEMO_MARK" "$proc/environ" 2>/dev/null && echo "$pid with the demo's environment"
  done
}
# True when nothing of the demo whose output is OUT is left: no process (as
# above), neither namespace, not its files.
nothing_left() {
  local out="$1" names dir left
  names=$(sed -n 's/^\[lan\] namespaces \([^ ]*\) (host) and \([^ ]*\) (cameras), files in \(.*\)$/\1 \2 \3/p' "$out")
  [ -n "$names" ] || { echo "no namespaces in the demo's output" >&2; return 1; }
  [ "$(wc -w <<<"$DEMO_NETNS")" -eq 2 ] || { echo "the demo's namespaces were not seen while it ran" >&2; return 1; }
  read -r host cam dir <<<"$names"
  sleep 0.2
  left=$(demo_processes | sort -un)
  if [ -n "$left" ]; then
    echo "processes of the demo are left:" >&2
    while read -r pid reason; do echo "  $reason: $(ps -o pid=,sid=,user=,args= -p "$pid")" >&2; done <<<"$left"
    return 1
  fi
  if ip netns list | grep -E "^($host|$cam)( |$)" >&2; then echo "namespaces are left" >&2; return 1; fi
  if [ -e "$dir" ]; then echo "$dir is left" >&2; return 1; fi
}
# The table's rows as Model<TAB>IP<TAB>Mask<TAB>Version, sorted (the order
# of the replies may differ between two searches).
table_rows() { grep -E '^[0-9]{3}  ' "$1" | sed -E 's/ +$//; s/  +/\t/g' | cut -f2- | sort; }

# --- Without root ------------------------------------------------------------------
out="$WORK/noroot.out"
# The script reaches nobody as its standard input, opened by root, and nobody
# starts in /: a clone in a home or in /root (mode 0700) is not nobody's to
# traverse, and the demo must not need it to be.
(cd / && setpriv --reuid=65534 --regid=65534 --clear-groups bash -s -- "$NORVA_BUILD_DIR" <"$DEMO" >"$out" 2>&1)
rc=$?
lan_check "without root: one line that says to run sudo make demo, status 1" \
  bash -c "[ $rc -eq 1 ] && [ \$(wc -l <'$out') -eq 1 ] && grep -qF 'run sudo make demo' '$out'"

# --- Without a display -------------------------------------------------------------
out="$WORK/nodisplay.out"
start_demo "$out"
finish_demo
lan_check "no display: the demo ends with status 0" test "$DEMO_RC" -eq 0
lan_check "no display: 12 cameras in the table" test "$(table_rows "$out" | wc -l)" -eq 12
lan_check "no display: the demo says all were found" contains "$out" "norva-discover found all 12 cameras."
# Model, IP address, mask and version of each camera: by password, by
# GetVersion.cgi without one, and for the camera that refuses the reason
# the table shows in place of its version.
expected=$(sort <<'ROWS'
TK-P97	10.77.2.20	255.255.255.0	03.12
TK-P87	10.77.2.21	255.255.255.0	2.5
TK-S10	10.77.1.10	255.255.0.0	2.10.3
TK-G6	10.77.1.11	255.255.0.0	1.4.2
TK-R353YKP	10.77.1.12	255.255.0.0	1.20/ 1.05/ 2.00/ 1.01
TK-R41	10.77.1.13	255.255.255.0	4.1.0
TK-S490RK	10.77.1.14	255.255.0.0	3.02
TK-P491	10.77.1.15	255.255.0.0	5.0.3
TK-M81	10.77.1.16	255.255.240.0	1.0.8
TK-F4	10.77.1.17	255.255.0.0	F4-0.9
TK-R353	10.77.1.18	255.255.0.0	2.01/ 2.00/ 1.10/ 1.00
TK-S410	10.77.1.19	255.255.0.0	(connection refused)
ROWS
)
table_rows "$out" >"$WORK/nodisplay.rows"
lan_check "no display: every camera's row, versions with the password, the reason for the refusing one" \
  diff <(echo "$expected") "$WORK/nodisplay.rows"
lan_check "no display: the refused connection is reported" contains "$out" "Connect Error (WSAECONNREFUSED)"
lan_check "no display: the window is skipped with its reason" \
  contains "$out" "No window: there is no X display (DISPLAY is not set)."
lan_check "no display: nothing of the demo is left" nothing_left "$out"

# --- Ctrl+C at each stage -----------------------------------------------------------
# stage | the output line to wait for | seconds after it
ctrl_c_stages=(
  "the simulator starting|^\[lan\] namespaces |0"
  "the discover step|^\\\$ norva-discover|1"
)
run_ctrl_c() {
  local stage="$1" pattern="$2" delay="$3" out="$WORK/ctrl-c.out"
  shift 3
  start_demo "$out" "$@"
  if lan_wait_for "$out" "$pattern" 30; then
    sleep "$delay"
    interrupt_demo
  fi
  finish_demo
  lan_check "Ctrl+C during $stage: status 130" test "$DEMO_RC" -eq 130
  lan_check "Ctrl+C during $stage: the LAN is removed" contains "$out" "Removing the test LAN"
  lan_check "Ctrl+C during $stage: nothing of the demo is left" nothing_left "$out"
}
for row in "${ctrl_c_stages[@]}"; do
  IFS='|' read -r stage pattern delay <<<"$row"
  run_ctrl_c "$stage" "$pattern" "$delay"
done

# --- On an X display ----------------------------------------------------------------
for tool in Xvfb xdotool xclip; do
  command -v "$tool" >/dev/null || { echo "the window part is not tested: $tool is not installed"; lan_result; exit; }
done
# Xvfb takes the first free display and names it once it listens.
Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 3>"$WORK/display" &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
display=":$(cat "$WORK/display")"
x() { DISPLAY="$display" "$@"; }
windows() { x xdotool search --onlyvisible --name 'NORVA SearchTool' 2>/dev/null; }
wait_windows() { for _ in $(seq 300); do [ "$(windows | wc -l)" -ge "$1" ] && return 0; sleep 0.1; done; return 1; }

out="$WORK/x.out"
start_demo "$out" DISPLAY="$display"
lan_check "display: the window opens after the table" wait_windows 1
win=$(windows | head -1)
# Client coordinates from the window's template: the password edit, Search,
# the list's first row, Close.
x xdotool mousemove --window "$win" 700 87 click 1
x xdotool type --delay 15 demo
x xdotool mousemove --window "$win" 670 38 click 1
# The refused connection's message box: OK it.
lan_check "display: the refused camera is reported in a message box" wait_windows 2
# The box takes the focus when it shows.
for _ in $(seq 50); do [ "$(x xdotool getwindowfocus 2>/dev/null)" != "$win" ] && break; sleep 0.1; done
x xdotool key Return
one_window() { sleep 1; [ "$(windows | wc -l)" -eq 1 ]; }
lan_check "display: Return closes the message box" one_window
x xdotool mousemove --window "$win" 100 52 click 1
x xdotool key ctrl+c
sleep 0.5
x xclip -selection clipboard -o 2>/dev/null | tr -d '\r' | tail -n +2 |
  sed 's/^"//; s/"$//; s/","/\t/g; s/\t$//' | cut -f2- | sort >"$WORK/window.rows"
# (The window's Version cell of the refusing camera is empty: the reason is
# the table's.)
lan_check "display: Search in the window finds the same 12 cameras and versions" \
  diff <(sed 's/\t(connection refused)$//' "$WORK/nodisplay.rows") "$WORK/window.rows"
x xdotool mousemove --window "$win" 729 414 click 1
finish_demo
lan_check "display: closing the window ends the demo with status 0" test "$DEMO_RC" -eq 0
lan_check "display: the demo tells the window was closed" contains "$out" "The window was closed."
lan_check "display: nothing of the demo is left" nothing_left "$out"

run_ctrl_c "the window" "^Close the window, or press Ctrl\+C" 2 DISPLAY="$display"
lan_result
