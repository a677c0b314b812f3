#!/usr/bin/env bash
# A host with one interface and a loopback without an address: the window's
# second interface slot stays empty.  Its socket is tied to no link, so it
# sends nothing (a reply to it could not say which link it came by); the
# multicast probe leaves by the one interface's socket alone.
. "$(dirname "$0")/lib.sh"

CLI="$NORVA_BUILD_DIR/tools/search-cli/norva-search-cli"
[ -x "$CLI" ] || { echo "build norva-search-cli first"; exit 1; }
command -v tcpdump >/dev/null || { echo "tcpdump is missing (make test installs it)"; exit 1; }

lan_setup --host-lo-noaddr
scenario="$LAN_DIR/one.txt"
{
  echo "defaults password=secret"
  echo "camera TK-S10 10.77.1.1/16 rev=1.1"
  echo "camera TK-P97 10.77.1.2/16 version=03.12 reply=group"
} >"$scenario"
lan_start_camsim "$scenario"

# Every datagram that reaches the cameras' side of the link.
capture="$LAN_DIR/probes.pcap"
lan_cam tcpdump -i cam0 -n --immediate-mode -U -Z root -w "$capture" 'udp and dst port 80' \
  2>"$LAN_DIR/tcpdump.err" &
capture_pid=$!
LAN_PIDS+=("$capture_pid")
lan_wait_for "$LAN_DIR/tcpdump.err" 'listening on' 10 ||
  { lan_log "tcpdump did not start:"; cat "$LAN_DIR/tcpdump.err" >&2; exit 1; }

out="$LAN_DIR/one.out"
NORVA_ADMIN_PASSWORD=secret QT_LOGGING_RULES="norva.trace.debug=true" \
  lan_host "$CLI" >"$out" 2>"$LAN_DIR/one.trace"
sleep 0.2
lan_end_pid "$capture_pid"
lan_cam tcpdump -r "$capture" -n 2>/dev/null >"$LAN_DIR/probes.txt"

group_probes() { grep -c '> 239\.0\.255\.255\.80: UDP' "$LAN_DIR/probes.txt"; }
lan_check "one interface: slot 0 is norva0, slot 1 stays empty" \
  bash -c "grep -q 'NIC(1)\][0-9]*:10.77.0.1' '$LAN_DIR/one.trace' && ! grep -q 'NIC(2)' '$LAN_DIR/one.trace'"
lan_check "the empty slot sends nothing: its first-burst send is traced as -1" \
  grep -q 'nicNum:1, sendto:-1' "$LAN_DIR/one.trace"
lan_check "three group probes reach the link, one a burst" test "$(group_probes)" -eq 3
lan_check "every group probe left from UDP port 80 (the interface's socket), none from another port" \
  test "$(grep -c '10\.77\.0\.1\.80 > 239\.0\.255\.255\.80: UDP' "$LAN_DIR/probes.txt")" -eq 3
lan_check "both cameras listed, the unicast and the group one" \
  bash -c "grep -qP '^row\t\d{3}\tTK-S10\t10\.77\.1\.1\t' '$out' && grep -qP '^row\t\d{3}\tTK-P97\t10\.77\.1\.2\t' '$out'"
lan_check "both versions read over the one interface" \
  bash -c "grep -qP '^row\t.*\t10\.77\.1\.1\t255\.255\.0\.0\t1\.1\$' '$out' && grep -qP '^row\t.*\t10\.77\.1\.2\t255\.255\.0\.0\t03\.12\$' '$out'"
lan_stop_camsim

lan_result
