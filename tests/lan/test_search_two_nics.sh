#!/usr/bin/env bash
# The search on a host with two interfaces and cameras behind each, the
# loopback first in the kernel's address table: the multicast probe leaves by
# both, the replies to each interface's address and to the group on it come
# back, and every camera gets its version.
. "$(dirname "$0")/lib.sh"

GUI="$NORVA_BUILD_DIR/tests/gui_driver"
[ -x "$GUI" ] || { echo "build gui_driver first"; exit 1; }

# As on an operator's PC, the kernel's address table starts with the
# loopback (127.0.0.1): the two slots still take norva0 and norva1.
lan_setup --two
scenario="$LAN_DIR/two.txt"
{
  echo "range TK-S10 10.77.1.1/16 5"
  echo "range TK-G6 10.78.1.1/16 5"
  echo "range TK-P97 10.78.2.1/16 3 reply=group"
} >"$scenario"
lan_start_camsim "$scenario"
"$LAN_CAMSIM" addresses "$scenario" >"$LAN_DIR/two.addresses"
out="$LAN_DIR/two.out"
QT_LOGGING_RULES="norva.trace.debug=true" lan_host "$GUI" >"$out" 2>"$LAN_DIR/two.trace"
lan_check "two interfaces: the cameras behind both are found" same_addresses "$out" "$LAN_DIR/two.addresses"
lan_check "two interfaces: both slots recorded in the trace" \
  bash -c "grep -q 'NIC(1)\][0-9]*:10.77.0.1' '$LAN_DIR/two.trace' && grep -q 'NIC(2)\][0-9]*:10.78.0.1' '$LAN_DIR/two.trace'"
lan_check "two interfaces: the first burst's sends traced" grep -q 'nicNum:1, sendto:11' "$LAN_DIR/two.trace"
lan_stop_camsim

# An office NIC with two cameras and a camera NIC with four, each side with
# unicast and group replies, versions read with the password.
scenario="$LAN_DIR/office.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=secret
camera TK-S10 10.77.1.1/16 rev=1.1
camera TK-G6  10.77.1.2/16 rev=1.2 reply=group
camera TK-S10 10.78.1.1/16 rev=2.1
camera TK-S10 10.78.1.2/16 rev=2.2 reply=group
camera TK-P97 10.78.1.3/16 version=02.03.4 reply=group
camera TK-G6  10.78.1.4/16 rev=2.4
SCENARIO
lan_start_camsim "$scenario"
"$LAN_CAMSIM" addresses "$scenario" >"$LAN_DIR/office.addresses"
out="$LAN_DIR/office.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" >"$out"
lan_check "office and camera NIC: all six cameras listed" same_addresses "$out" "$LAN_DIR/office.addresses"
lan_check "office and camera NIC: every version read" \
  test "$(grep -cP '^row\t\d{3}\tTK-\w+\t10\.7[78]\.1\.\d\t255\.255\.0\.0\t(1\.[12]|2\.[124]|02\.03)$' "$out")" -eq 6
lan_check "office and camera NIC: the status counts them" test "$(field "$out" status)" = "Detected 6 products."

lan_result
