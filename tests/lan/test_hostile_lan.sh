#!/usr/bin/env bash
# The search on a LAN that lies and floods: a reply that names another
# address, or comes from beyond the interface's subnet, gets neither a
# connection nor the password, replies naming other addresses crowd out no
# camera, a flood of junk hides
# no camera, Cancel and closing take effect before the next exchange (closing
# at once), and the copied CSV keeps every row whole.
. "$(dirname "$0")/lib.sh"

GUI="$NORVA_BUILD_DIR/tests/gui_driver"
D="$NORVA_BUILD_DIR/norva-discover/norva-discover"
[ -x "$GUI" ] && [ -x "$D" ] || { echo "build gui_driver and norva-discover first"; exit 1; }
accepts_of() { grep -cF "http-accept cam=$1 " "$LAN_CAMSIM_LOG"; }
FAILED_TEXT="$LAN_VERSION_FAILED_TEXT"

lan_setup

# --- Replies that name another address ------------------------------------------
# Two hosts on the LAN lie: one names 203.0.113.7, an address off the LAN
# that the host reaches through its default route (a listener waits there),
# the other names no address at all.  Both are listed as they are; neither
# is connected to, and no report box comes up for them.
scenario="$LAN_DIR/liars.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=secret
camera TK-S10   10.77.1.1/16 rev=1.1
camera TK-R353N 10.77.1.2/16 net=N sys=S cam=C lens=L
camera TK-S10   10.77.1.8/16 raw=system.id=TK-S10(203.0.113.7/16)%26200%20OK%0D%0A
camera TK-S10   10.77.1.9/16 raw=system.id=TK-R353N(bad001/16)%26200%20OK%0D%0A
camera TK-S10   203.0.113.7/16 reply=none
SCENARIO
lan_start_camsim "$scenario"
out="$LAN_DIR/liars.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" >"$out"
lan_check "liars: the replies are listed as they came" \
  bash -c "grep -qP '^row\t\d{3}\tTK-S10\t203\.0\.113\.7\t255\.255\.0\.0\t$' '$out' && grep -qP '^row\t\d{3}\tTK-R353N\tbad001\t' '$out'"
lan_check "liars: the off-LAN listener gets no connection" test "$(accepts_of 203.0.113.7)" -eq 0
lan_check "liars: the password reaches no other address" \
  bash -c "! grep -F \"\$(printf 'admin:secret' | base64)\" '$LAN_CAMSIM_LOG' | grep -vqE 'cam=10\.77\.1\.[12] '"
lan_check "liars: the real cameras still get their versions" \
  bash -c "grep -qP '^row\t\d{3}\tTK-S10\t10\.77\.1\.1\t255\.255\.0\.0\t1\.1$' '$out' && grep -qP '^row\t\d{3}\tTK-R353N\t10\.77\.1\.2\t255\.255\.0\.0\tN/ S/ C/ L$' '$out'"
lan_check "liars: no report box" test "$(messages_of "$out")" -eq 0
lan_check "liars: their version counts as failed" test "$(field "$out" status)" = "$FAILED_TEXT"
lan_stop_camsim

# --- This host answering itself ----------------------------------------------------
# A local process of an unprivileged user reads the searcher's UDP ports
# from /proc/net/udp and answers from this host's own address (its socket
# tied to the camera NIC) and from 127.0.0.1, while whatever listens on this
# host's TCP port 80 would take the password.  The replies are listed as
# they came; neither front end connects, and no report box comes up.
scenario="$LAN_DIR/self.txt"
printf 'defaults password=secret\ncamera TK-S10 10.77.1.1/16 rev=1.1\n' >"$scenario"
lan_start_camsim "$scenario"
accepts="$LAN_DIR/self-accepts.log"
: >"$accepts"
lan_host_bg /usr/bin/python3 -c '
import socket, sys, time
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("0.0.0.0", 80))
server.listen(8)
server.settimeout(0.2)
until = time.monotonic() + 30
while time.monotonic() < until:
    try:
        connection, peer = server.accept()
    except socket.timeout:
        continue
    with open(sys.argv[1], "a") as log:
        log.write("accept %s\n" % peer[0])
    connection.close()
' "$accepts"
# (The script reaches nobody on standard input, opened by root: a clone in a
# home is not nobody's to read.)
liar_script="$(cd "$(dirname "$0")" && pwd)/fixtures/local_liar.py"
liar() {
  (cd / && lan_host setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups \
    /usr/bin/python3 - "$(stat -L -c %i "/run/netns/$LAN_HOST_NS")" 6 10.77.0.1%norva0 127.0.0.1 \
    <"$liar_script" >"$LAN_DIR/liar.$1" 2>&1)
}
liar window &
liar_pid=$!
sleep 0.3
out="$LAN_DIR/self.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" >"$out"
wait "$liar_pid"
lan_check "this host answering: the window lists its replies as they came" \
  bash -c "grep -qP '^row\t\d{3}\tTK-S10\t10\.77\.0\.1\t' '$out' && grep -qP '^row\t\d{3}\tTK-S10\t127\.0\.0\.1\t' '$out'"
lan_check "this host answering: the window connects to neither (nothing reaches this host's port 80)" \
  test ! -s "$accepts"
lan_check "this host answering: no report box, the camera still gets its version" \
  bash -c "[ \$(grep -c \$'^message\t' '$out') -eq 0 ] && grep -qP '^row\t\d{3}\tTK-S10\t10\.77\.1\.1\t255\.255\.0\.0\t1\.1$' '$out'"
liar discover &
liar_pid=$!
sleep 0.3
printf 'secret\n' | lan_host "$D" --password-stdin --csv >"$LAN_DIR/self.csv" 2>/dev/null
wait "$liar_pid"
# (The loopback is no interface norva-discover searches: the reply from
# 127.0.0.1 is left out there.)
lan_check "this host answering: norva-discover lists the reply from this host's address" \
  contains "$LAN_DIR/self.csv" '"10.77.0.1"'
lan_check "this host answering: norva-discover connects to neither" test ! -s "$accepts"
lan_check "this host answering: norva-discover reads the camera's version" contains "$LAN_DIR/self.csv" '"1.1"'
lan_stop_camsim

# --- Hosts beyond the interface's subnet -------------------------------------------
# Two hosts on the wire answer from addresses of their own outside the host
# interface's 10.77.0.0/16 (as a host beyond a router, or one with a second
# address, can): one by unicast, one to the group.  They are listed, but the
# password stays on the link: no connection from the window or from
# norva-discover, unless norva-discover is told to allow their subnet.
scenario="$LAN_DIR/offlink.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=secret
camera TK-S10   10.77.4.1/16 rev=4.1
camera TK-S10   203.0.113.7/24 rev=7.7
camera TK-G6    203.0.113.8/24 rev=8.8 reply=group
SCENARIO
lan_start_camsim "$scenario"
out="$LAN_DIR/offlink.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" >"$out"
lan_check "off the subnet: all three listed by the window" test "$(rows_of "$out")" -eq 3
lan_check "off the subnet: the window connects to neither" \
  test "$(accepts_of 203.0.113.7)" -eq 0 -a "$(accepts_of 203.0.113.8)" -eq 0
lan_check "off the subnet: the camera on the link gets its version" \
  has_row "$out" '\d{3}\tTK-S10\t10\.77\.4\.1\t255\.255\.0\.0\t4\.1'
lan_check "off the subnet: no report box, the version counts as failed" \
  test "$(messages_of "$out")" -eq 0 -a "$(field "$out" status)" = "$FAILED_TEXT"
printf 'secret\n' >"$LAN_DIR/pw"
lan_host "$D" --password-stdin --json <"$LAN_DIR/pw" >"$LAN_DIR/offlink.json" 2>"$LAN_DIR/offlink.err"
lan_check "off the subnet: norva-discover lists all three" test "$(grep -o '"ip_address"' "$LAN_DIR/offlink.json" | wc -l)" -eq 3
lan_check "off the subnet: norva-discover connects to neither" \
  test "$(accepts_of 203.0.113.7)" -eq 0 -a "$(accepts_of 203.0.113.8)" -eq 0
lan_check "off the subnet: norva-discover reads the version on the link" contains "$LAN_DIR/offlink.json" '"4.1"'
lan_host "$D" --password-stdin --json --allow-subnet 203.0.113.0/24 <"$LAN_DIR/pw" >"$LAN_DIR/allowed.json" 2>/dev/null
lan_check "--allow-subnet 203.0.113.0/24: norva-discover asks both" \
  bash -c "grep -qF '\"7.7\"' '$LAN_DIR/allowed.json' && grep -qF '\"8.8\"' '$LAN_DIR/allowed.json'"
# A subnet that takes in the Internet is no subnet the operator can mean.
before="$(( $(accepts_of 203.0.113.7) + $(accepts_of 203.0.113.8) ))"
for wide in 0.0.0.0/0 128.0.0.0/1 192.0.0.0/7; do
  lan_host "$D" --password-stdin --json --allow-subnet "$wide" <"$LAN_DIR/pw" >"$LAN_DIR/wide.json" 2>"$LAN_DIR/wide.err"
  rc=$?
  lan_check "--allow-subnet $wide: refused in one line (exit 2), nothing searched or asked" \
    bash -c "[ $rc -eq 2 ] && grep -q 'prefix of /8 or longer' '$LAN_DIR/wide.err' && ! [ -s '$LAN_DIR/wide.json' ]"
done
lan_check "--allow-subnet too wide: no further connection to the hosts beyond the link" \
  test "$(( $(accepts_of 203.0.113.7) + $(accepts_of 203.0.113.8) ))" -eq "$before"
lan_stop_camsim

# --- An interface address of prefix 0 --------------------------------------------
# The host's NIC also has 10.99.0.1/0: a prefix of 0 is no subnet, so a host
# answering from 192.0.2.7 is not on the link by it.  Listed, not connected
# to, unless norva-discover is told to allow its subnet.
ip -n "$LAN_HOST_NS" addr add 10.99.0.1/0 dev norva0 noprefixroute
scenario="$LAN_DIR/prefix0.txt"
printf 'defaults password=secret\ncamera TK-S10 10.77.4.1/16 rev=4.1\ncamera TK-S10 192.0.2.7/24 rev=9.9\n' >"$scenario"
lan_start_camsim "$scenario"
out="$LAN_DIR/prefix0.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" >"$out"
lan_check "prefix 0: the window lists both" test "$(rows_of "$out")" -eq 2
lan_check "prefix 0: the window does not connect to 192.0.2.7" test "$(accepts_of 192.0.2.7)" -eq 0
lan_host "$D" --password-stdin --csv <"$LAN_DIR/pw" >"$LAN_DIR/prefix0.csv" 2>/dev/null
lan_check "prefix 0: norva-discover lists it and does not connect" \
  bash -c "grep -qF '\"192.0.2.7\"' '$LAN_DIR/prefix0.csv' && [ $(accepts_of 192.0.2.7) -eq 0 ]"
lan_host "$D" --password-stdin --csv --allow-subnet 192.0.2.0/24 <"$LAN_DIR/pw" >"$LAN_DIR/prefix0-allowed.csv" 2>/dev/null
lan_check "prefix 0: --allow-subnet 192.0.2.0/24 asks it" contains "$LAN_DIR/prefix0-allowed.csv" '"9.9"'
lan_stop_camsim
ip -n "$LAN_HOST_NS" addr del 10.99.0.1/0 dev norva0

# --- Replies naming other addresses fill the list first -------------------------------
# 255 hosts answer at once, each naming an address that is not its own; 20
# cameras answer 200 ms later.  The lies take the list's places first, and
# each camera that answers itself takes the place of one.
scenario="$LAN_DIR/crowd.txt"
for i in $(seq 0 254); do
  printf 'camera TK-S10 10.77.%d.%d/16 raw=system.id=TK-S10(10.99.%d.%d/16)%%26200%%20OK%%0D%%0A\n' \
    $((60 + i / 200)) $((1 + i % 200)) $((i / 200)) $((1 + i % 200))
done >"$scenario"
echo "range TK-S10,TK-G6 10.77.5.1/16 20 delay=200" >>"$scenario"
lan_start_camsim "$scenario"
out="$LAN_DIR/crowd.out"
lan_host "$GUI" >"$out"
lan_check "crowded: the window lists all 20 cameras" test "$(grep -cP '^row\t\d{3}\tTK-(S10|G6)\t10\.77\.5\.' "$out")" -eq 20
lan_check "crowded: no list-full message" test "$(messages_of "$out")" -eq 0
lan_check "crowded: the search ran its course" elapsed_between "$out" 3000 20000
lan_host "$D" --csv >"$LAN_DIR/crowd.csv" 2>/dev/null
lan_check "crowded: norva-discover lists all 20 cameras" test "$(grep -c '"10\.77\.5\.' "$LAN_DIR/crowd.csv")" -eq 20
lan_stop_camsim

# --- A flood of junk ---------------------------------------------------------
# 20 cameras answer 200 ms after each probe, behind a flood of junk at port 80
# and at the probe's source port.
scenario="$LAN_DIR/flood.txt"
echo "range TK-S10,TK-G6,TK-R353N,TK-P97 10.77.2.1/16 20 delay=200" >"$scenario"
lan_start_camsim "$scenario" --flood 120000 --flood-ms 5000
out="$LAN_DIR/flood.out"
lan_host "$GUI" >"$out"
lan_wait_for "$LAN_CAMSIM_LOG" 'flood-end' 10
sent=$(grep -o 'flood-end sent=[0-9]* errors=[0-9]* ms=[0-9]*' "$LAN_CAMSIM_LOG" | head -1)
lan_log "flood: ${sent:-no flood-end line}, $(rows_of "$out") of 20 found"
lan_check "flood: the junk went out" test -n "$sent"
lan_check "flood: all 20 late cameras found" test "$(rows_of "$out")" -eq 20
lan_check "flood: the search still ends" test "$(field "$out" controls)" = idle
lan_stop_camsim

# --- Cancel and closing during a silent camera's exchanges ------------------------
scenario="$LAN_DIR/silent.txt"
printf 'defaults password=secret\ncamera TK-R353N 10.77.3.1/16 http=silent\n' >"$scenario"
lan_start_camsim "$scenario"
out="$LAN_DIR/cancel.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" --cancel-after 4500 >"$out"
lan_check "cancel during a silent TK-R353N: no exchange after the one in flight" test "$(accepts_of 10.77.3.1)" -le 1
lan_check "cancel: the search ends with that exchange (not after five)" elapsed_below "$out" 12000
lan_check "cancel: the controls are idle" test "$(field "$out" controls)" = idle
lan_stop_camsim
lan_start_camsim "$scenario"
out="$LAN_DIR/close.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" --close-after 4500 >"$out"
lan_check "closing during a silent exchange: the worker stops" test "$(field "$out" closed)" = clean
# The exchange's own deadline would hold it until about 8 s after the click.
lan_check "closing during a silent exchange: the window is gone within a second" elapsed_below "$out" 5500
lan_stop_camsim

lan_result
