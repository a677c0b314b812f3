#!/usr/bin/env bash
# The search on the network shapes of an operator's laptop:
#
# - The default route leaves by an office NIC, not by the camera NIC, to a
#   router, and beyond the router a host holds every address of the
#   cameras' subnet and listens on TCP port 80.  When the camera link
#   goes down between the cameras' replies and the version queries, neither
#   the window nor norva-discover lets a connection, and so the admin
#   password, leave by the default route: the cameras stay listed, each
#   failed exchange is reported, and no version is shown.  When the link
#   stays up but loses its address, nothing leaves by the default route
#   either.
# - The camera NIC plugged in last, after an office NIC, a running bridge
#   with a container on it and a running tun device: the window's second
#   interface slot is still the camera NIC (plain links before bridges and
#   tunnels), so the cameras that answer only to the group are listed.
# - A camera NIC without any default route: the broadcast cannot leave; the
#   window says so in one box per search, in English and in Japanese, and
#   goes on with the multicast, which still finds the cameras.
. "$(dirname "$0")/lib.sh"

GUI="$NORVA_BUILD_DIR/tests/gui_driver"
D="$NORVA_BUILD_DIR/norva-discover/norva-discover"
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
  # (Started here, not through lan_host_bg: a job in the background of a
  # function reads /dev/null, not the password file.)
  ip netns exec "$LAN_HOST_NS" "$D" --password-stdin --csv <"$LAN_DIR/pw" >"$LAN_DIR/$name.csv" 2>"$LAN_DIR/$name.err" &
  pid=$!
  LAN_PIDS+=("$pid")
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
# One report per failed exchange (TK-R353N asks four revisions and the
# mode), each naming its camera.
reports_of() {
  grep -cxP "message\tConnect Error \(WSAE[A-Z]+\)\\\\n\\\\tNo\. $2\\\\n\\\\tModel: $3\\\\n\\\\tIP Address: ${4//./\\.}" "$1"
}
# norva-discover writes the same reports on standard error, a line each.
while read -r no model address count; do
  lan_check "link down: the window reports the failed connection to $model $address ($count)" \
    test "$(reports_of "$LAN_DIR/down.gui" "$no" "$model" "$address")" -eq "$count"
  lan_check "link down: norva-discover reports the failed connection to $model $address ($count)" \
    test "$(grep -cxF "$(printf '\tIP Address: %s' "$address")" "$LAN_DIR/down.err")" -eq "$count"
done <<'TABLE'
001 TK-S10   10.77.1.1 1
002 TK-G6    10.77.1.2 1
003 TK-R353N 10.77.1.3 5
004 TK-P97   10.77.1.4 1
TABLE
lan_check "link down: no other box" test "$(messages_of "$LAN_DIR/down.gui")" -eq 8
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

# ================================================================================
# 2. A laptop: the camera NIC is plugged in last
# ================================================================================
# Before the camera NIC, by interface index: an office NIC with its link up
# (its peer in an office namespace), a bridge with an address and a
# container on it (a veth whose peer sits in a container namespace), and a
# tun device with an address, held open so that it runs.  The camera NIC is
# made again after them all, so its index is the highest.  The window's two
# slots take the first two rows of the address table: were the running
# links ordered by index alone, the bridge would take the second slot, and
# the replies to the group on the camera NIC would go unheard.
OFFICE_NS="$TAG-o"
CONTAINER_NS="$TAG-k"
add_netns "$OFFICE_NS" && add_netns "$CONTAINER_NS" || { lan_log "cannot create the laptop's namespaces"; exit 1; }
set -e
ip -n "$LAN_HOST_NS" link del norva0
ip -n "$LAN_HOST_NS" link add lan0 type veth peer name eth0 netns "$OFFICE_NS"
ip -n "$LAN_HOST_NS" addr add 192.168.70.2/24 dev lan0
ip -n "$LAN_HOST_NS" link set lan0 up
ip -n "$OFFICE_NS" addr add 192.168.70.1/24 dev eth0
ip -n "$OFFICE_NS" link set eth0 up
ip -n "$LAN_HOST_NS" link add br-lab type bridge
ip -n "$LAN_HOST_NS" addr add 172.18.0.1/16 dev br-lab
ip -n "$LAN_HOST_NS" link set br-lab up
ip -n "$LAN_HOST_NS" link add vethc0 type veth peer name eth0 netns "$CONTAINER_NS"
ip -n "$LAN_HOST_NS" link set vethc0 master br-lab
ip -n "$LAN_HOST_NS" link set vethc0 up
ip -n "$CONTAINER_NS" addr add 172.18.0.2/16 dev eth0
ip -n "$CONTAINER_NS" link set eth0 up
ip -n "$LAN_HOST_NS" tuntap add mode tun name tun0
ip -n "$LAN_HOST_NS" addr add 10.8.0.2/24 dev tun0
ip -n "$LAN_HOST_NS" link set tun0 up
ip -n "$LAN_HOST_NS" link add norva0 type veth peer name cam0 netns "$LAN_CAM_NS"
ip -n "$LAN_HOST_NS" addr add 10.77.0.1/16 dev norva0
ip -n "$LAN_HOST_NS" link set norva0 up
ip -n "$LAN_CAM_NS" link set cam0 up
ip -n "$LAN_HOST_NS" route replace default via 192.168.70.1 dev lan0
set +e
lan_cam_routes

# A tun device runs only while a process holds it open.
cat >"$LAN_DIR/tun_holder.py" <<'PY'
import fcntl, os, struct, sys, time
fd = os.open("/dev/net/tun", os.O_RDWR)
IFF_TUN, IFF_NO_PI, TUNSETIFF = 0x0001, 0x1000, 0x400454CA
fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", sys.argv[1].encode(), IFF_TUN | IFF_NO_PI))
open(sys.argv[2], "w").write("held\n")
time.sleep(min(float(sys.argv[3]), 120.0))
PY
lan_host_bg "$PY" "$LAN_DIR/tun_holder.py" tun0 "$LAN_DIR/tun.held" 60
TUN_PID=$LAN_LAST_PID

# Each interface of the host namespace as the address table sees it: name,
# index and whether it is up and running.
cat >"$LAN_DIR/links.py" <<'PY'
import fcntl, socket, struct
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
for index, name in socket.if_nameindex():
    flags = struct.unpack("16sH", fcntl.ioctl(s.fileno(), 0x8913, struct.pack("16sH", name.encode(), 0)))[1]
    print(name, index, "running" if flags & 0x41 == 0x41 else "not-running")
PY
links="$LAN_DIR/links.txt"
for _ in $(seq 1 50); do
  lan_host "$PY" "$LAN_DIR/links.py" >"$links"
  [ "$(grep -cE '^(lan0|br-lab|tun0|norva0) [0-9]+ running$' "$links")" -eq 4 ] && break
  sleep 0.1
done
index_of() { awk -v n="$1" '$1 == n { print $2 }' "$links"; }
lan_check "laptop: the office NIC, the bridge, the tun device and the camera NIC all run" \
  test "$(grep -cE '^(lan0|br-lab|tun0|norva0) [0-9]+ running$' "$links")" -eq 4
lan_check "laptop: the camera NIC has the highest index" \
  test "$(index_of norva0)" -gt "$(index_of lan0)" -a "$(index_of norva0)" -gt "$(index_of br-lab)" \
  -a "$(index_of norva0)" -gt "$(index_of tun0)" -a "$(index_of norva0)" -gt "$(index_of vethc0)"

scenario="$LAN_DIR/laptop.txt"
echo "range TK-S10,TK-G6 10.77.2.1/16 4 reply=group" >"$scenario"
lan_start_camsim "$scenario"
"$LAN_CAMSIM" addresses "$scenario" >"$LAN_DIR/laptop.addresses"
out="$LAN_DIR/laptop.gui"
QT_LOGGING_RULES="norva.trace.debug=true" lan_host "$GUI" >"$out" 2>"$LAN_DIR/laptop.trace"
lan_check "laptop: the window lists the cameras that answer the group on the camera NIC" \
  same_addresses "$out" "$LAN_DIR/laptop.addresses"
lan_check "laptop: the slots are the office NIC, then the camera NIC" \
  bash -c "grep -q '\[NIC(1)\]$(index_of lan0):192\.168\.70\.2$' '$LAN_DIR/laptop.trace' &&
    grep -q '\[NIC(2)\]$(index_of norva0):10\.77\.0\.1$' '$LAN_DIR/laptop.trace'"
lan_stop_camsim

lan_end_pid "$TUN_PID"
ip -n "$LAN_HOST_NS" link del tun0
ip -n "$LAN_HOST_NS" link del br-lab
ip netns del "$CONTAINER_NS"
ip netns del "$OFFICE_NS"
ip -n "$LAN_HOST_NS" route replace default dev norva0

# ================================================================================
# 3. A camera NIC without a default route
# ================================================================================
# Nothing takes the limited broadcast: the window says so once in each
# search, while the multicast on the camera NIC still finds the cameras
# (a camera that answers by unicast hears the multicast probe as well and
# answers to the port it came from).
ip -n "$LAN_HOST_NS" route del default
scenario="$LAN_DIR/noroute.txt"
cat >"$scenario" <<'SCENARIO'
camera TK-S10 10.77.3.1/16
camera TK-G6  10.77.3.2/16
camera TK-P97 10.77.3.3/16 reply=group
camera TK-S10 10.77.3.4/16 reply=group
camera TK-R41 10.77.3.5/16 hears=broadcast
camera TK-P87 10.77.3.6/16 hears=broadcast reply=both
SCENARIO
lan_start_camsim "$scenario"
# The boxes of each search, one count a line.
boxes_per_search() { awk -F'\t' '$1 == "message" { m++ } $1 == "rows" { print m + 0; m = 0 }' "$1" | paste -sd' '; }
# How many boxes begin with TEXT.
boxes_beginning() { awk -F'\t' -v t="$2" '$1 == "message" && index($2, t) == 1 { n++ } END { print n + 0 }' "$1"; }
# The times each camera is listed in all the searches of a run.
listed() { grep -cP "^row\t\d{3}\tTK-[\w-]+\t${2//./\\.}\t" "$1"; }
while IFS='|' read -r language lang text; do
  out="$LAN_DIR/noroute-$language.gui"
  lan_host env LANG="$lang" LC_ALL= LC_MESSAGES= "$GUI" --repeat 2 >"$out" 2>/dev/null
  lan_check "no default route, $language: one box in each of two searches" test "$(boxes_per_search "$out")" = "1 1"
  lan_check "no default route, $language: the box says the broadcast cannot leave" \
    test "$(boxes_beginning "$out" "$text")" -eq 2
  for address in 10.77.3.3 10.77.3.4 10.77.3.1 10.77.3.2; do
    lan_check "no default route, $language: $address listed in both searches" test "$(listed "$out" "$address")" -eq 2
  done
  # The window keeps its one broadcast socket: the cameras that hear only
  # the broadcast stay unheard, as its box says.
  lan_check "no default route, $language: the window misses the broadcast-only cameras" \
    test "$(listed "$out" 10.77.3.5)" -eq 0 -a "$(listed "$out" 10.77.3.6)" -eq 0
done <<'TABLE'
English|C.UTF-8|The search cannot send its broadcast to 255.255.255.255 (there is no IPv4 default route)
Japanese|ja_JP.UTF-8|255.255.255.255へのブロードキャストを送信できないため(IPv4のデフォルトルートがありません)
TABLE
# norva-discover sends the broadcast from each interface's own socket, tied
# to its interface: it leaves without a default route, and every camera is
# found, those that hear only the broadcast included.
out="$LAN_DIR/noroute.csv"; err="$LAN_DIR/noroute.err"
lan_host "$D" --explain >"$out" 2>"$err"
for address in 10.77.3.1 10.77.3.2 10.77.3.3 10.77.3.4 10.77.3.5 10.77.3.6; do
  lan_check "no default route, norva-discover: $address listed" grep -qF "\"$address\"" "$out"
done
lan_check "no default route, norva-discover: six cameras, the status line says so" contains "$err" "Detected 6 products."
lan_check "no default route, norva-discover: the broadcasts went out of norva0" \
  grep -qx '    3 probes sent and 3 broadcasts' "$err"
lan_check "no default route, norva-discover: no missing default route given as a cause" lacks "$err" "no IPv4 default route"
lan_stop_camsim

lan_result
