#!/usr/bin/env bash
# A camera in a subnet allowed with --allow-subnet, behind a gateway of the
# camera NIC: norva-discover reads its version through that gateway, while a
# camera on the link is still connected to as a directly connected host
# (SO_DONTROUTE), even where a route would carry it through the gateway.
#
#   host namespace               camera namespace (the link, and the router)      remote namespace
#     norva0 10.77.0.1/16  <-->    cam0  10.77.0.254 (gateway), camera 10.77.1.1
#     10.92.0.0/24 via 10.77.0.254     gw1 10.92.0.254/24  <-------------------->  rc0 10.92.0.5/24 (camera A)
#     10.77.1.2/32 via 10.77.0.254     ip_forward=1, 10.77.1.2/32 via 10.92.0.5        10.77.1.2/32 (camera B)
#
# Camera 10.77.1.1 answers the search on the link itself.  Camera A lies in
# the allowed subnet 10.92.0.0/24, beyond the router; camera B's address lies
# in the host's own subnet, so it counts as on the link, but only a route
# through the gateway leads to it.  The kernel here routes no multicast, so
# a responder on the router's link side answers each probe for A and B with
# their addresses as the reply's source; their web sides (norva-camsim in
# the remote namespace) are reached only through the router.
#
# - A gets its version by --allow-subnet 10.92.0.0/24: its connection is tied
#   to norva0 but follows the route through the gateway.
# - B gets none, and the gateway carries no connection to it: a camera on
#   the link is connected to directly or not at all (no neighbour there
#   answers for 10.77.1.2), so the admin password never takes a router's
#   route to an address the reply claimed for the link.
# - 10.77.1.1 gets its version directly.
. "$(dirname "$0")/lib.sh"

D="$NORVA_BUILD_DIR/norva-discover/norva-discover"
[ -x "$D" ] || { echo "build norva-discover first"; exit 1; }
PY=/usr/bin/python3
[ -x "$PY" ] || { echo "skipped: no /usr/bin/python3"; exit 77; }

lan_setup
# The extra namespace of this script shares the LAN's unique tag.
TAG="${LAN_HOST_NS%-h}"
REMOTE_NS="$TAG-x"
lan_on_exit "ip netns del '$REMOTE_NS' 2>/dev/null"
if ! { ip netns add "$REMOTE_NS" && ip -n "$REMOTE_NS" link set lo up; }; then
  lan_log "cannot create the remote namespace"
  exit 1
fi
# The inode of a namespace: the responder compares it with its own before it
# sends anything.
netns_inode() { stat -L -c %i "/run/netns/$1"; }

scenario="$LAN_DIR/link.txt"
printf 'defaults password=secret\ncamera TK-S10 10.77.1.1/16 rev=1.1\n' >"$scenario"
lan_start_camsim "$scenario"

set -e
# The camera namespace is also the router between the link and 10.92.0.0/24.
ip -n "$LAN_CAM_NS" addr add 10.77.0.254/32 dev cam0
ip netns exec "$LAN_CAM_NS" sysctl -q -w net.ipv4.ip_forward=1
ip -n "$LAN_CAM_NS" link add gw1 type veth peer name rc0 netns "$REMOTE_NS"
ip -n "$LAN_CAM_NS" addr add 10.92.0.254/24 dev gw1
ip -n "$LAN_CAM_NS" link set gw1 up
ip -n "$REMOTE_NS" addr add 10.92.0.5/24 dev rc0
ip -n "$REMOTE_NS" addr add 10.77.1.2/32 dev rc0
ip -n "$REMOTE_NS" link set rc0 up
ip -n "$REMOTE_NS" route add default via 10.92.0.254
ip -n "$LAN_CAM_NS" route add 10.77.1.2/32 via 10.92.0.5 dev gw1
ip -n "$LAN_HOST_NS" route add 10.92.0.0/24 via 10.77.0.254 dev norva0
ip -n "$LAN_HOST_NS" route add 10.77.1.2/32 via 10.77.0.254 dev norva0
set +e

# The web sides of A and B, beyond the router.
remote_scenario="$LAN_DIR/remote.txt"
cat >"$remote_scenario" <<'SCENARIO'
defaults password=secret
camera TK-S10 10.92.0.5/24 rev=5.5
camera TK-S10 10.77.1.2/16 rev=2.2
SCENARIO
REMOTE_LOG="$LAN_DIR/remote-camsim.log"
ip netns exec "$REMOTE_NS" "$LAN_CAMSIM" run "$remote_scenario" --log "$REMOTE_LOG" \
  --ready-file "$LAN_DIR/remote.ready" --exit-with-parent --max-runtime 280 >"$LAN_DIR/remote.out" 2>&1 &
LAN_PIDS+=("$!")
lan_wait_for "$LAN_DIR/remote.ready" . 10 || { lan_log "the remote norva-camsim did not start: $(cat "$LAN_DIR/remote.out")"; exit 1; }
remote_accepts_of() { grep -cF "http-accept cam=$1 " "$REMOTE_LOG"; }

# The route works both ways: a plain connection from the host reaches A's web
# side through the router.  Sent only from inside the host namespace, only
# to 10.92.0.5.
cat >"$LAN_DIR/control_connect.py" <<'PY'
import os, socket, sys
if os.stat("/proc/self/ns/net").st_ino != int(sys.argv[1]):
    sys.exit("control_connect: not inside the host namespace")
s = socket.create_connection(("10.92.0.5", 80), timeout=3)
s.close()
PY
lan_check "the host reaches 10.92.0.5 through the router" \
  lan_host "$PY" "$LAN_DIR/control_connect.py" "$(netns_inode "$LAN_HOST_NS")"

# The responder on the router's link side: each probe that comes in by cam0
# (broadcast or group) is answered once for A and once for B, from their
# addresses (IP_TRANSPARENT) to the probe's sender.  It answers at most 40
# probes and ends after its time.
cat >"$LAN_DIR/responder.py" <<'PY'
import os, socket, struct, sys, time
inode, log_path, ready_path, seconds = sys.argv[1], sys.argv[2], sys.argv[3], min(float(sys.argv[4]), 240.0)
if os.stat("/proc/self/ns/net").st_ino != int(inode):
    sys.exit("responder: not inside the camera namespace")
IP_TRANSPARENT = 19
CAMERAS = [("TK-S10", "10.92.0.5", "24"), ("TK-S10", "10.77.1.2", "16")]
listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, b"cam0")
listener.bind(("0.0.0.0", 80))
group = struct.pack("4s4si", socket.inet_aton("239.0.255.255"), socket.inet_aton("0.0.0.0"), socket.if_nametoindex("cam0"))
listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, group)
listener.settimeout(0.2)
senders = []
for model, address, prefix in CAMERAS:
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_IP, IP_TRANSPARENT, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((address, 80))
    senders.append((s, ("system.id=%s(%s/%s)&200 OK\r\n" % (model, address, prefix)).encode()))
open(ready_path, "w").write("ready\n")
answered = 0
until = time.monotonic() + seconds
with open(log_path, "a") as log:
    while time.monotonic() < until and answered < 40:
        try:
            data, prober = listener.recvfrom(2048)
        except socket.timeout:
            continue
        if data != b"system.id\r\n" or not prober[0].startswith("10.77."):
            continue
        answered += 1
        for s, reply in senders:
            s.sendto(reply, prober)
        log.write("answered %s:%d\n" % prober)
        log.flush()
PY
RESPONDER_LOG="$LAN_DIR/responder.log"
: >"$RESPONDER_LOG"
ip netns exec "$LAN_CAM_NS" "$PY" "$LAN_DIR/responder.py" "$(netns_inode "$LAN_CAM_NS")" "$RESPONDER_LOG" \
  "$LAN_DIR/responder.ready" 200 2>"$LAN_DIR/responder.err" &
LAN_PIDS+=("$!")
lan_wait_for "$LAN_DIR/responder.ready" . 5 || { lan_log "the responder did not start: $(cat "$LAN_DIR/responder.err")"; exit 1; }

# version_of FILE ADDRESS: the version norva-discover's JSON gives the camera
# at ADDRESS ("-" when it is not listed).
version_of() {
  "$PY" -c '
import json, sys
for camera in json.load(open(sys.argv[1])):
    if camera.get("ip_address") == sys.argv[2]:
        print(camera.get("version", "")); break
else:
    print("-")' "$1" "$2"
}

printf 'secret\n' >"$LAN_DIR/pw"
before=$(remote_accepts_of 10.92.0.5)
lan_host "$D" --password-stdin --json --allow-subnet 10.92.0.0/24 <"$LAN_DIR/pw" \
  >"$LAN_DIR/allowed.json" 2>"$LAN_DIR/allowed.err"
lan_check "the responder answered the search's probes" test -s "$RESPONDER_LOG"
lan_check "--allow-subnet 10.92.0.0/24: A's version is read through the gateway" \
  test "$(version_of "$LAN_DIR/allowed.json" 10.92.0.5)" = 5.5
lan_check "--allow-subnet 10.92.0.0/24: A's web side was reached" test "$(remote_accepts_of 10.92.0.5)" -gt "$before"
lan_check "the camera on the link gets its version directly" \
  test "$(version_of "$LAN_DIR/allowed.json" 10.77.1.1)" = 1.1
lan_check "B, on the link by its address, is listed without a version" \
  test "$(version_of "$LAN_DIR/allowed.json" 10.77.1.2)" = ""
lan_check "B: no connection went through the gateway" test "$(remote_accepts_of 10.77.1.2)" -eq 0
lan_check "B: its failed connection is reported" contains "$LAN_DIR/allowed.err" 10.77.1.2

# Without --allow-subnet, A gets no connection at all.
before=$(remote_accepts_of 10.92.0.5)
lan_host "$D" --password-stdin --json <"$LAN_DIR/pw" >"$LAN_DIR/plain.json" 2>"$LAN_DIR/plain.err"
lan_check "without --allow-subnet: A is listed without a version" \
  test "$(version_of "$LAN_DIR/plain.json" 10.92.0.5)" = ""
lan_check "without --allow-subnet: A gets no connection" test "$(remote_accepts_of 10.92.0.5)" -eq "$before"

lan_result
