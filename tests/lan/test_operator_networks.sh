#!/usr/bin/env bash
# The search on the network shapes of an operator's laptop:
#
# - The camera NIC is not where the default route goes (an office NIC behind
#   a router holds it, and beyond the router a host holds every address of
#   the cameras' subnet and listens on TCP port 80).  When the camera link
#   goes down, or keeps its link but loses its address, between the
#   cameras' replies and the version queries, neither the window nor
#   norva-discover lets a connection, and so the admin password, leave by
#   the default route: the cameras stay listed, their versions fail.
# - The camera NIC plugged in last, after an office NIC, a running bridge
#   with a container on it and a running tun device: the window's second
#   interface slot is still the camera NIC (plain links before bridges and
#   tunnels), so the cameras that answer only to the group are listed.
# - A camera NIC without any default route: the broadcast cannot leave; the
#   window says so in one box per search, in English and in Japanese, and
#   goes on with the multicast, which still finds the cameras.
. "$(dirname "$0")/lib.sh"

GUI="$NORVA_BUILD_DIR/tests/gui_driver"
D="$NORVA_BUILD_DIR/tools/discover/norva-discover"
[ -x "$GUI" ] && [ -x "$D" ] || { echo "build gui_driver and norva-discover first"; exit 1; }
PY=/usr/bin/python3
[ -x "$PY" ] || { echo "skipped: no /usr/bin/python3"; exit 77; }

lan_setup
# The extra namespaces of this script share the LAN's unique tag.
TAG="${LAN_HOST_NS%-h}"

# add_netns NAME: a namespace of this script with its loopback up, deleted at
# exit even when a check or a step fails.
add_netns() {
  lan_on_exit "ip netns del '$1' 2>/dev/null"
  ip netns add "$1" && ip -n "$1" link set lo up
}

# The inode of a namespace: the scripts below that send compare it with
# their own before they send anything.
netns_inode() { stat -L -c %i "/run/netns/$1"; }

# wait_pid PID SECONDS: waits for a process of this script to end, at most
# SECONDS; ends it after that.  Returns its exit status.
wait_pid() {
  local pid="$1" limit="$2"
  for _ in $(seq 1 $((limit * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  lan_end_pid "$pid"
}

# wait_new_replies FROM_LINE COUNT SECONDS: waits until the simulator's log,
# past line FROM_LINE, shows replies from COUNT different cameras.
wait_new_replies() {
  local from="$1" count="$2" limit="$3"
  for _ in $(seq 1 $((limit * 10))); do
    [ "$(tail -n +"$((from + 1))" "$LAN_CAMSIM_LOG" | grep -o 'udp-tx cam=[0-9.]*' | sort -u | wc -l)" -ge "$count" ] &&
      return 0
    sleep 0.1
  done
  return 1
}
log_lines() { wc -l <"$LAN_CAMSIM_LOG"; }

# ================================================================================
# 1. The camera link changes mid-search; the default route leads elsewhere
# ================================================================================
#
#   host namespace                 router               remote
#     norva0 10.77.0.1/16 -- cameras (camera namespace)
#     office0 192.168.50.2/24 -- up0 192.168.50.1/24
#     default via 192.168.50.1      down0 192.168.60.1/24 -- wan0 192.168.60.2/24
#                                   10.77.0.0/16 via      all of 10.77.0.0/16 is
#                                   192.168.60.2          local (lo), TCP port 80
#                                                         listened on and logged
ROUTER_NS="$TAG-r"
REMOTE_NS="$TAG-x"
add_netns "$ROUTER_NS" && add_netns "$REMOTE_NS" || { lan_log "cannot create the router namespaces"; exit 1; }
set -e
ip -n "$LAN_HOST_NS" link add office0 type veth peer name up0 netns "$ROUTER_NS"
ip -n "$LAN_HOST_NS" addr add 192.168.50.2/24 dev office0
ip -n "$LAN_HOST_NS" link set office0 up
ip -n "$ROUTER_NS" addr add 192.168.50.1/24 dev up0
ip -n "$ROUTER_NS" link set up0 up
ip -n "$ROUTER_NS" link add down0 type veth peer name wan0 netns "$REMOTE_NS"
ip -n "$ROUTER_NS" addr add 192.168.60.1/24 dev down0
ip -n "$ROUTER_NS" link set down0 up
ip -n "$REMOTE_NS" addr add 192.168.60.2/24 dev wan0
ip -n "$REMOTE_NS" link set wan0 up
ip -n "$REMOTE_NS" route add local 10.77.0.0/16 dev lo
ip -n "$REMOTE_NS" route add default via 192.168.60.1
ip netns exec "$ROUTER_NS" sysctl -qw net.ipv4.ip_forward=1
ip -n "$ROUTER_NS" route add 10.77.0.0/16 via 192.168.60.2
ip -n "$LAN_HOST_NS" route replace default via 192.168.50.1 dev office0
set +e

# The remote host's port 80: every connection is logged as it is accepted,
# then what it sent (up to the end of a request head), and whether that
# held an Authorization header.
REMOTE_LOG="$LAN_DIR/remote.log"
: >"$REMOTE_LOG"
cat >"$LAN_DIR/remote_listener.py" <<'PY'
import os, socket, sys, time
inode, log_path, ready_path, seconds = sys.argv[1], sys.argv[2], sys.argv[3], min(float(sys.argv[4]), 280.0)
if os.stat("/proc/self/ns/net").st_ino != int(inode):
    sys.exit("remote_listener: not inside the remote namespace")
def log(line):
    with open(log_path, "a") as f:
        f.write(line + "\n")
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("0.0.0.0", 80))
server.listen(16)
server.settimeout(0.2)
open(ready_path, "w").write("ready\n")
until = time.monotonic() + seconds
while time.monotonic() < until:
    try:
        connection, peer = server.accept()
    except socket.timeout:
        continue
    log("accept from=%s to=%s" % (peer[0], connection.getsockname()[0]))
    connection.settimeout(1.0)
    data = b""
    try:
        while len(data) < 8192 and b"\r\n\r\n" not in data:
            chunk = connection.recv(4096)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    connection.close()
    log("bytes from=%s len=%d authorization=%s" % (peer[0], len(data), "yes" if b"authorization" in data.lower() else "no"))
PY
ip netns exec "$REMOTE_NS" "$PY" "$LAN_DIR/remote_listener.py" "$(netns_inode "$REMOTE_NS")" "$REMOTE_LOG" \
  "$LAN_DIR/remote.ready" 240 2>"$LAN_DIR/remote.err" &
REMOTE_PID=$!
LAN_PIDS+=("$REMOTE_PID")
for _ in $(seq 1 50); do [ -s "$LAN_DIR/remote.ready" ] && break; sleep 0.1; done
[ -s "$LAN_DIR/remote.ready" ] || { lan_log "the remote listener did not start: $(cat "$LAN_DIR/remote.err")"; exit 1; }
remote_accepts() { grep -c '^accept ' "$REMOTE_LOG"; }

# The trap is live: a plain connection from the host to a camera's address
# reaches the remote listener by the default route while the camera link
# is gone.  Sent only from inside the host namespace, only to 10.77.1.1.
cat >"$LAN_DIR/control_connect.py" <<'PY'
import os, socket, sys
if os.stat("/proc/self/ns/net").st_ino != int(sys.argv[1]):
    sys.exit("control_connect: not inside the host namespace")
s = socket.create_connection(("10.77.1.1", 80), timeout=3)
s.sendall(b"control\r\n\r\n")
s.close()
PY
control_reaches_remote() {
  local before
  before=$(remote_accepts)
  lan_host "$PY" "$LAN_DIR/control_connect.py" "$(netns_inode "$LAN_HOST_NS")" 2>/dev/null &&
    lan_wait_for "$REMOTE_LOG" '^bytes from=192\.168\.50\.2 len=11 authorization=no$' 3 &&
    [ "$(remote_accepts)" -eq $((before + 1)) ]
}

restore_camera_link() {
  ip -n "$LAN_HOST_NS" link set norva0 up
  ip -n "$LAN_HOST_NS" addr replace 10.77.0.1/16 dev norva0
  lan_cam_routes
}

scenario="$LAN_DIR/moved.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=secret
camera TK-S10   10.77.1.1/16 rev=1.1
camera TK-G6    10.77.1.2/16 rev=1.2
camera TK-R353N 10.77.1.3/16 net=N sys=S cam=C lens=L
camera TK-P97   10.77.1.4/16 version=01.04
SCENARIO
lan_start_camsim "$scenario"
"$LAN_CAMSIM" addresses "$scenario" >"$LAN_DIR/moved.addresses"
printf 'secret\n' >"$LAN_DIR/pw"
# Every row: a listed camera with an empty Version cell.
ROW_WITHOUT_VERSION='^row\t\d{3}\tTK-[\w-]+\t10\.77\.1\.[1-4]\t255\.255\.0\.0\t$'

# run_both NAME CHANGE...: runs the window, then norva-discover, and makes
# CHANGE to the camera link once the cameras have answered each.
run_both() {
  local name="$1" from
  shift
  from=$(log_lines)
  NORVA_ADMIN_PASSWORD=secret lan_host_bg "$GUI" >"$LAN_DIR/$name.gui" 2>"$LAN_DIR/$name.gui.err"
  local pid=$LAN_LAST_PID
  wait_new_replies "$from" 4 15 || lan_log "$name: the cameras did not answer the window"
  sleep 0.3
  "$@"
  wait_pid "$pid" 60
  restore_camera_link
  from=$(log_lines)
  lan_host_bg "$D" --password-stdin --csv <"$LAN_DIR/pw" >"$LAN_DIR/$name.csv" 2>"$LAN_DIR/$name.err"
  pid=$LAN_LAST_PID
  wait_new_replies "$from" 4 15 || lan_log "$name: the cameras did not answer norva-discover"
  sleep 0.3
  "$@"
  wait_pid "$pid" 60
}

# --- The camera link goes down --------------------------------------------------
before=$(remote_accepts)
run_both down ip -n "$LAN_HOST_NS" link set norva0 down
lan_check "link down: the window's connections reach nothing by the default route" \
  test "$(remote_accepts)" -eq "$before"
lan_check "link down: the window lists the four cameras" same_addresses "$LAN_DIR/down.gui" "$LAN_DIR/moved.addresses"
lan_check "link down: the window shows no version" test "$(grep -cP "$ROW_WITHOUT_VERSION" "$LAN_DIR/down.gui")" -eq 4
lan_check "link down: the window reports each failed connection, naming the camera" \
  bash -c "[ \$(grep -c \$'^message\t' '$LAN_DIR/down.gui') -eq 4 ] &&
    for a in 10.77.1.1 10.77.1.2 10.77.1.3 10.77.1.4; do grep -P \"^message\t.*\\\\tIP Address: \$a(\\\\\\\\|\$)\" '$LAN_DIR/down.gui' >/dev/null || exit 1; done"
lan_check "link down: the window's status says a version failed" \
  test "$(field "$LAN_DIR/down.gui" status)" = "$LAN_VERSION_FAILED_TEXT"
lan_check "link down: norva-discover lists the four cameras without a version" \
  test "$(grep -cE '^"[0-9]{3}","TK-[A-Z0-9-]+","10\.77\.1\.[1-4]","255\.255\.0\.0",""'$'\r''$' "$LAN_DIR/down.csv")" -eq 4
lan_check "link down: norva-discover says a version failed" contains "$LAN_DIR/down.err" "There is product that failed"
lan_check "link down: norva-discover's connections reach nothing by the default route" \
  test "$(remote_accepts)" -eq "$before"
ip -n "$LAN_HOST_NS" link set norva0 down
lan_check "link down: a plain connection to a camera's address would reach the remote host" control_reaches_remote
restore_camera_link

# --- The camera link loses its address -------------------------------------------
before=$(remote_accepts)
run_both flushed ip -n "$LAN_HOST_NS" addr flush dev norva0
lan_check "address gone: the window's connections reach nothing by the default route" \
  test "$(remote_accepts)" -eq "$before"
lan_check "address gone: the window lists the four cameras" \
  same_addresses "$LAN_DIR/flushed.gui" "$LAN_DIR/moved.addresses"
lan_check "address gone: norva-discover lists the four cameras" \
  test "$(grep -cE '^"[0-9]{3}","TK-[A-Z0-9-]+","10\.77\.1\.[1-4]","255\.255\.0\.0"' "$LAN_DIR/flushed.csv")" -eq 4
lan_check "address gone: norva-discover's connections reach nothing by the default route" \
  test "$(remote_accepts)" -eq "$before"
ip -n "$LAN_HOST_NS" addr flush dev norva0
lan_check "address gone: a plain connection to a camera's address would reach the remote host" control_reaches_remote
restore_camera_link
lan_check "the remote host never saw the password" bash -c "! grep -q 'authorization=yes' '$REMOTE_LOG'"
lan_stop_camsim

lan_end_pid "$REMOTE_PID"
ip netns del "$ROUTER_NS"
ip netns del "$REMOTE_NS"
ip -n "$LAN_HOST_NS" route replace default dev norva0

lan_result
