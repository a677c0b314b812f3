#!/usr/bin/env bash
# The search on a host with two interfaces and cameras behind each: the
# multicast probe leaves by both, and the replies to each interface's address
# and to the group on it come back.
. "$(dirname "$0")/lib.sh"

GUI="$NORVA_BUILD_DIR/tests/gui_driver"
[ -x "$GUI" ] || { echo "build gui_driver first"; exit 1; }

# The host's address table starts with norva0 (lo holds no address), so the
# two slots are norva0 and norva1.
lan_setup --two --host-lo-noaddr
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

lan_result
