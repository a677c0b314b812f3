# shellcheck shell=bash
# Test LAN: network namespaces with the utility on one side and simulated
# cameras (norva-camsim) on the other.  Source it from a test script:
#
#   . "$(dirname "$0")/lib.sh"
#   lan_setup                      # or: lan_setup --two
#   lan_start_camsim scenario.txt  # adds the camera addresses, starts camsim
#   lan_host some-command ...      # runs inside the host namespace
#   lan_check "a row" has_row "$out" '\d{3}\tTK-S10\t10\.77\.1\.1\t255\.255\.0\.0\t'
#
# Layout (names are unique per run; nothing is created outside the two
# namespaces, and nothing is ever sent from the machine's own namespace):
#
#   host namespace $LAN_HOST_NS            camera namespace $LAN_CAM_NS
#     lo (up)                                lo (up)
#     norva0 10.77.0.1/16  <--- veth --->    cam0  cameras 10.77.x.y/32
#     norva1 10.78.0.1/16  <--- veth --->    cam1  cameras 10.78.x.y/32   (--two)
#     default route via norva0, so that      routes 10.77.0.0/16 via cam0,
#     limited broadcast leaves               10.78.0.0/16 via cam1, default cam0
#
# Cameras in 10.78.0.0/16 go on cam1 (with --two); every other address on cam0.
# Everything is torn down on exit (trap EXIT): the processes started through
# this file are ended by their pid, then both namespaces are deleted.
#
# Needs root: without it (or without namespace support) the script exits 77,
# which ctest reports as skipped.  The build directory is $NORVA_BUILD_DIR
# (default: build/ of the source tree).

LAN_SRC_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
NORVA_BUILD_DIR="${NORVA_BUILD_DIR:-$LAN_SRC_DIR/build}"
LAN_CAMSIM="$NORVA_BUILD_DIR/tools/camsim/norva-camsim"

LAN_HOST_NS=""
LAN_CAM_NS=""
LAN_DIR=""
LAN_TWO=0
LAN_PIDS=()
LAN_EXIT_HOOKS=()
LAN_CAMSIM_PID=""
LAN_CAMSIM_LOG=""
# The status line after a failed version query, as the drivers print it
# (its CR escaped as \r).
LAN_VERSION_FAILED_TEXT='There is product that failed in the Version acquisition.\r Please confirm PC'"'"'s network setting and admin password.'

lan_log() { echo "[lan] $*" >&2; }

# Ends the test as skipped (77) unless it can build namespaces.
lan_require_root() {
  if [ "$(id -u)" -ne 0 ]; then
    lan_log "skipped: the test LAN needs root"
    exit 77
  fi
  if ! command -v ip >/dev/null 2>&1; then
    lan_log "skipped: no ip command (iproute2)"
    exit 77
  fi
}

lan_require_camsim() {
  if [ ! -x "$LAN_CAMSIM" ]; then
    lan_log "no simulator at $LAN_CAMSIM (build the norva-camsim target, or set NORVA_BUILD_DIR)"
    exit 1
  fi
}

# lan_setup [--two] [--host-lo-noaddr]
#   --two             a second host interface norva1 10.78.0.1/16 with cam1 behind it
#   --host-lo-noaddr  lo of the host namespace is up but holds no address, so
#                     the host's address table starts with norva0
lan_setup() {
  local lo_addr=1 arg
  for arg in "$@"; do
    case "$arg" in
      --two) LAN_TWO=1 ;;
      --host-lo-noaddr) lo_addr=0 ;;
      *) lan_log "lan_setup: unknown option $arg"; exit 1 ;;
    esac
  done
  lan_require_root
  lan_require_camsim
  trap lan_teardown EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM

  local tag
  for _ in 1 2 3 4 5; do
    tag="norva$$r$RANDOM"
    [ -e "/run/netns/$tag-h" ] || [ -e "/run/netns/$tag-c" ] || break
  done
  LAN_DIR="$(mktemp -d /tmp/norva-lan.XXXXXX)"
  # The windows of the tests run as root without a session bus of their own;
  # a bus address where none listens keeps Qt from starting one (dbus-launch)
  # that would outlive the window and the namespaces.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$LAN_DIR/no-session-bus"
  # Each name is set before its namespace is made, so that a Ctrl+C that
  # comes while `ip netns add` runs still finds it to delete.
  LAN_HOST_NS="$tag-h"
  if ! ip netns add "$LAN_HOST_NS" 2>"$LAN_DIR/netns.err"; then
    LAN_HOST_NS=""
    lan_log "skipped: cannot create a network namespace: $(cat "$LAN_DIR/netns.err")"
    exit 77
  fi
  LAN_CAM_NS="$tag-c"
  ip netns add "$LAN_CAM_NS" || { LAN_CAM_NS=""; lan_log "cannot create the camera namespace"; exit 1; }

  local h=(ip -n "$LAN_HOST_NS") c=(ip -n "$LAN_CAM_NS") had_e=0
  [[ $- == *e* ]] && had_e=1
  set -e
  "${h[@]}" link set lo up
  "${c[@]}" link set lo up
  if [ "$lo_addr" -eq 0 ]; then "${h[@]}" addr flush dev lo; fi
  "${h[@]}" link add norva0 type veth peer name cam0 netns "$LAN_CAM_NS"
  "${h[@]}" addr add 10.77.0.1/16 dev norva0
  "${h[@]}" link set norva0 up
  "${c[@]}" link set cam0 up
  if [ "$LAN_TWO" -eq 1 ]; then
    "${h[@]}" link add norva1 type veth peer name cam1 netns "$LAN_CAM_NS"
    "${h[@]}" addr add 10.78.0.1/16 dev norva1
    "${h[@]}" link set norva1 up
    "${c[@]}" link set cam1 up
  fi
  "${h[@]}" route add default dev norva0
  lan_cam_routes
  [ "$had_e" -eq 1 ] || set +e
  lan_log "namespaces $LAN_HOST_NS (host) and $LAN_CAM_NS (cameras), files in $LAN_DIR"
}

# Runs a command in the host namespace (in the foreground).
lan_host() { ip netns exec "$LAN_HOST_NS" "$@"; }

# Runs a command in the camera namespace (in the foreground).
lan_cam() { ip netns exec "$LAN_CAM_NS" "$@"; }

# Starts a command in the host namespace in the background; its pid is
# LAN_LAST_PID and it is ended at teardown if still running.
lan_host_bg() {
  ip netns exec "$LAN_HOST_NS" "$@" &
  LAN_LAST_PID=$!
  LAN_PIDS+=("$LAN_LAST_PID")
}

# Runs CMD... at teardown, before the processes are ended.
lan_on_exit() { LAN_EXIT_HOOKS+=("$*"); }

# lan_capability_user: makes LAN_USER and LAN_GROUP the ids of nobody, an
# unprivileged user for whom a file capability takes effect.  Fails, saying
# why, where there is no such user or no_new_privs keeps capabilities off.
LAN_USER=""
LAN_GROUP=""
lan_capability_user() {
  LAN_USER="$(id -u nobody 2>/dev/null)" || { echo "skipped: no user nobody" >&2; return 1; }
  LAN_GROUP="$(id -g nobody)"
  if grep -q '^NoNewPrivs:[[:space:]]*1' /proc/self/status; then
    echo "skipped: no_new_privs is set: file capabilities cannot take effect" >&2
    return 1
  fi
}

# lan_capability_dir: makes LAN_CAP_DIR a new folder (0755) on a file system
# that honours file capabilities (/tmp is a nosuid tmpfs on Debian 13),
# removed on exit with whatever is mounted below it.  Fails, saying why,
# where there is none.
LAN_CAP_DIR=""
lan_capability_dir() {
  local dir
  dir="$(mktemp -d /var/tmp/norva-caps.XXXXXX)" || return 1
  LAN_CAP_DIR="$dir"
  chmod 755 "$dir"
  lan_on_exit "awk -v d='$dir/' 'index(\$2, d) == 1 { print \$2 }' /proc/self/mounts | xargs -r -n1 umount; rm -rf '$dir'"
  if findmnt -n -o OPTIONS -T "$dir" | tr ',' '\n' | grep -qx nosuid; then
    echo "skipped: /var/tmp is mounted nosuid: no file system here honours file capabilities" >&2
    return 1
  fi
}

# The camera namespace's routes back to the host.  The kernel drops a
# device's routes when its last address goes, so they are set again whenever
# camera addresses are added.
lan_cam_routes() {
  ip -n "$LAN_CAM_NS" route replace 10.77.0.0/16 dev cam0 || return 1
  if [ "$LAN_TWO" -eq 1 ]; then
    ip -n "$LAN_CAM_NS" route replace 10.78.0.0/16 dev cam1 || return 1
  fi
  ip -n "$LAN_CAM_NS" route replace default dev cam0
}

# The camera-side interface for an address.
lan_cam_iface() {
  case "$1" in
    10.78.*) if [ "$LAN_TWO" -eq 1 ]; then echo cam1; else echo cam0; fi ;;
    *) echo cam0 ;;
  esac
}

# Puts every camera address of SCENARIO on the camera-side interfaces.
lan_add_camera_addresses() {
  local scenario="$1" batch="$LAN_DIR/addresses.batch" addr
  "$LAN_CAMSIM" addresses "$scenario" >"$LAN_DIR/addresses.txt" || return 1
  : >"$batch"
  while read -r addr; do
    echo "address add $addr/32 dev $(lan_cam_iface "$addr")" >>"$batch"
  done <"$LAN_DIR/addresses.txt"
  ip -n "$LAN_CAM_NS" -batch "$batch" && lan_cam_routes
}

lan_flush_camera_addresses() {
  ip -n "$LAN_CAM_NS" addr flush dev cam0 scope global 2>/dev/null
  [ "$LAN_TWO" -eq 1 ] && ip -n "$LAN_CAM_NS" addr flush dev cam1 scope global 2>/dev/null
  return 0
}

# lan_start_camsim SCENARIO [norva-camsim run options...]
# Adds the scenario's addresses, starts the simulator in the camera namespace
# and waits until it is ready.  Its log is $LAN_CAMSIM_LOG.
lan_start_camsim() {
  local scenario="$1"
  shift
  lan_add_camera_addresses "$scenario" || { lan_log "cannot add the camera addresses"; exit 1; }
  LAN_CAMSIM_LOG="$LAN_DIR/camsim.log"
  rm -f "$LAN_DIR/camsim.ready"
  ip netns exec "$LAN_CAM_NS" "$LAN_CAMSIM" run "$scenario" --log "$LAN_CAMSIM_LOG" \
    --ready-file "$LAN_DIR/camsim.ready" --exit-with-parent --max-runtime 1800 "$@" \
    >"$LAN_DIR/camsim.out" 2>&1 &
  LAN_CAMSIM_PID=$!
  LAN_PIDS+=("$LAN_CAMSIM_PID")
  for _ in $(seq 1 100); do
    [ -s "$LAN_DIR/camsim.ready" ] && return 0
    if ! kill -0 "$LAN_CAMSIM_PID" 2>/dev/null; then
      lan_log "norva-camsim did not start:"
      cat "$LAN_DIR/camsim.out" >&2
      exit 1
    fi
    sleep 0.1
  done
  lan_log "norva-camsim not ready after 10 s"
  exit 1
}

# Ends the simulator and takes its addresses away again.  Returns the
# simulator's exit status (0 when it ended cleanly on SIGTERM) and shows its
# output when that is not 0.
lan_stop_camsim() {
  [ -n "$LAN_CAMSIM_PID" ] || return 0
  local rc
  lan_end_pid "$LAN_CAMSIM_PID"
  rc=$?
  LAN_CAMSIM_PID=""
  lan_flush_camera_addresses
  if [ "$rc" -ne 0 ]; then
    lan_log "norva-camsim ended with status $rc:"
    cat "$LAN_DIR/camsim.out" >&2
  fi
  return "$rc"
}

# lan_x_desktop: an X display (Xvfb, 1600 x 900, the first free display) in
# the host namespace with Openbox in its stock configuration (click to focus,
# new windows focused) running on it.  Sets `display`, defines x (runs a
# command in the host namespace on that display) and keeps the X clients in
# x_clients, which are ended before the X server, the last started first.
lan_x_desktop() {
  lan_host_bg Xvfb -displayfd 3 -noreset -screen 0 1600x900x24 -nolisten tcp 3>"$LAN_DIR/display"
  for _ in $(seq 100); do [ -s "$LAN_DIR/display" ] && break; sleep 0.1; done
  display=":$(cat "$LAN_DIR/display")"
  x() { DISPLAY="$display" lan_host "$@"; }
  mkdir -p "$LAN_DIR/home"
  x_clients=()
  lan_on_exit lan_end_x_clients
  HOME="$LAN_DIR/home" DISPLAY="$display" lan_host_bg openbox --sm-disable
  x_clients+=("$LAN_LAST_PID")
  for _ in $(seq 300); do x xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
}
lan_end_x_clients() { local i; for ((i = ${#x_clients[@]} - 1; i >= 0; i--)); do lan_end_pid "${x_clients[i]}"; done; }

# Ends one process that this file started: TERM, then KILL after 3 s.
# Returns its exit status.
lan_end_pid() {
  local pid="$1" rc
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  rc=$?
  return "$rc"
}

# Waits up to TIMEOUT seconds until FILE has a line matching the extended
# regular expression PATTERN.
lan_wait_for() {
  local file="$1" pattern="$2" timeout="${3:-5}"
  for _ in $(seq 1 $((timeout * 10))); do
    grep -Eq -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# lan_check DESCRIPTION COMMAND...: runs COMMAND and records a failure;
# lan_result: the exit status of a test, 0 when every check passed.
. "$LAN_SRC_DIR/tests/support/checks.sh"
lan_check() { check "$@"; }
lan_result() { checks_result; }

# --- Reading what the drivers print ---------------------------------------------
# gui_driver and norva-search-cli print tab-separated lines: "row" and the five
# cells of each list row, "status", "message" for each message box, "rows",
# "elapsed_ms" and others.  Each reader takes the output file first.

# The value of the first line KEY<TAB>VALUE.
field() { awk -F'\t' -v k="$2" '$1 == k { print $2; exit }' "$1"; }
# How many list rows were printed.
rows_of() { grep -c $'^row\t' "$1"; }
# True when a row's five cells, tab-separated, match the Perl regular
# expression CELLS as a whole.
has_row() { grep -qP -- "^row\t$2\$" "$1"; }
# How many message boxes were printed.
messages_of() { grep -c $'^message\t' "$1"; }
# True when elapsed_ms (whole milliseconds) lies in MIN..MAX, or below LIMIT.
elapsed_between() { local e; e=$(field "$1" elapsed_ms); e=${e%.*}; [ "$e" -ge "$2" ] && [ "$e" -le "$3" ]; }
elapsed_below() { local e; e=$(field "$1" elapsed_ms); e=${e%.*}; [ "$e" -lt "$2" ]; }
# The rows' IP addresses, sorted; true when they are exactly those of the
# file ADDRESSES (one a line, any order).
addresses_of() { grep $'^row\t' "$1" | cut -f4 | sort; }
same_addresses() { diff <(addresses_of "$1") <(sort "$2") >/dev/null; }
# True when no line holds TEXT, or some line does.
lacks() { ! grep -qF -- "$2" "$1"; }
contains() { grep -qF -- "$2" "$1"; }

# lan_recording_browser PATH LOG: a stand-in browser at PATH; each start of it
# appends its arguments, one a line, to LOG.
lan_recording_browser() {
  printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >> "%s"\n' "$2" >"$1"
  chmod +x "$1"
}

lan_teardown() {
  local rc=$? hook pid
  # A second Ctrl+C must not cut the teardown short.
  trap - EXIT
  trap '' INT TERM HUP
  for hook in "${LAN_EXIT_HOOKS[@]}"; do eval "$hook"; done
  for pid in "${LAN_PIDS[@]}"; do lan_end_pid "$pid"; done 2>/dev/null
  [ -n "$LAN_HOST_NS" ] && ip netns del "$LAN_HOST_NS" 2>/dev/null
  [ -n "$LAN_CAM_NS" ] && ip netns del "$LAN_CAM_NS" 2>/dev/null
  if [ -n "$LAN_DIR" ] && [ -d "$LAN_DIR" ]; then
    if [ "$rc" -ne 0 ] || [ -n "${LAN_KEEP:-}" ]; then
      lan_log "kept $LAN_DIR for inspection"
    else
      rm -rf "$LAN_DIR"
    fi
  fi
  exit "$rc"
}
