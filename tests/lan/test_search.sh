#!/usr/bin/env bash
# The real search on real sockets: the dialog (offscreen) and the command-line
# search in the host namespace, simulated cameras in the camera namespace.
. "$(dirname "$0")/lib.sh"

GUI="$NORVA_BUILD_DIR/tests/gui_driver"
CLI="$NORVA_BUILD_DIR/tools/search-cli/norva-search-cli"
[ -x "$GUI" ] && [ -x "$CLI" ] || { echo "build gui_driver and norva-search-cli first"; exit 1; }

# --- One interface ------------------------------------------------------------
lan_setup
out="$LAN_DIR/none.out"
lan_host "$GUI" >"$out"
lan_check "no camera: the list stays empty" test "$(rows_of "$out")" -eq 0
lan_check "no camera: the search ends a little over three seconds after the click" elapsed_between "$out" 3020 6000
lan_check "no camera: the controls are idle again" test "$(field "$out" controls)" = idle
lan_check "no camera: the status line is empty" test -z "$(field "$out" status)"

# 20 cameras of mixed models, some answering by unicast, some to the group.
scenario="$LAN_DIR/twenty.txt"
{
  echo "range TK-S10,TK-G6,TK-R353N,TK-P97,TK-F4 10.77.1.1/16 10"
  echo "range TK-P87,TK-R41,TK-M81,TK-P491,TK-L9 10.77.2.1/24 10 reply=group"
} >"$scenario"
lan_start_camsim "$scenario"
"$LAN_CAMSIM" addresses "$scenario" >"$LAN_DIR/twenty.addresses"
out="$LAN_DIR/twenty.out"
lan_host "$GUI" >"$out"
lan_check "20 cameras, unicast and group: 20 rows" test "$(rows_of "$out")" -eq 20
lan_check "20 cameras: every address once" same_addresses "$out" "$LAN_DIR/twenty.addresses"
lan_check "20 cameras: a unicast camera's row" has_row "$out" '\d{3}\tTK-S10\t10\.77\.1\.1\t255\.255\.0\.0\t'
lan_check "20 cameras: a group camera's row" has_row "$out" '\d{3}\tTK-P87\t10\.77\.2\.1\t255\.255\.255\.0\t'
lan_check "20 cameras: rows numbered from 001" has_row "$out" '001\t[^\t]*\t[^\t]*\t[^\t]*\t'
lan_check "20 cameras: the status counts them" test "$(field "$out" status)" = "Detected 20 products."
out="$LAN_DIR/twenty-cli.out"
lan_host "$CLI" >"$out"
lan_check "20 cameras, command-line search on the same core: 20 rows" same_addresses "$out" "$LAN_DIR/twenty.addresses"
lan_stop_camsim

# Malformed and oversize datagrams are ignored; a duplicate keeps the first reply.
scenario="$LAN_DIR/faults.txt"
cat >"$scenario" <<'SCENARIO'
camera TK-S10 10.77.3.1/16
camera TK-F4  10.77.3.2/16 malformed
camera TK-F6  10.77.3.3/16 oversize
camera TK-G6  10.77.3.4/16 dup=TK-OTHER
camera TK-P97 10.77.3.5/16 raw=system.id=TK-P97(10.77.3.5/33)%26200%20OK%0D%0A
camera TK-S10 10.77.3.6/16 burst=50
SCENARIO
lan_start_camsim "$scenario"
out="$LAN_DIR/faults.out"
lan_host "$GUI" >"$out"
lan_check "faults: only the three valid cameras are listed" test "$(rows_of "$out")" -eq 3
lan_check "faults: the malformed and the oversize replies are ignored" \
  bash -c "! grep -qE '10\.77\.3\.(2|3|5)' '$out'"
lan_check "faults: the duplicate keeps the first reply's model" has_row "$out" '\d{3}\tTK-G6\t10\.77\.3\.4\t255\.255\.0\.0\t'
lan_check "faults: a camera that answers 50 times is listed once" test "$(grep -c '10\.77\.3\.6' "$out")" -eq 1
lan_stop_camsim

# 255 cameras answering at once: none lost.  300: the table is full.
scenario="$LAN_DIR/255.txt"
echo "range TK-S10,TK-G6,TK-R353N 10.77.10.1/16 255" >"$scenario"
lan_start_camsim "$scenario"
"$LAN_CAMSIM" addresses "$scenario" >"$LAN_DIR/255.addresses"
out="$LAN_DIR/255.out"
lan_host "$GUI" >"$out"
lan_check "255 cameras: 255 rows, every address" same_addresses "$out" "$LAN_DIR/255.addresses"
lan_check "255 cameras: numbered 001 to 255" has_row "$out" '255\t[^\t]*\t[^\t]*\t[^\t]*\t'
# Once the table holds 255 cameras, the next datagram of any kind (a repeated
# reply among them) meets the full table: the message may be shown here too.
lan_stop_camsim

scenario="$LAN_DIR/300.txt"
echo "range TK-S10 10.77.20.1/16 300" >"$scenario"
lan_start_camsim "$scenario"
out="$LAN_DIR/300.out"
lan_host "$GUI" >"$out"
lan_check "300 cameras: 255 rows" test "$(rows_of "$out")" -eq 255
lan_check "300 cameras: the full-table message" \
  grep -qxF $'message\tThe number of connected products exceeded the list. The maximum is 255.' "$out"
lan_check "300 cameras: the search ends after that pass" test "$(field "$out" controls)" = idle
lan_stop_camsim

# Cancel during the bursts ends the search after the pass; closing the window
# during a search stops the worker cleanly.  (A full table would end the
# search before either: a few cameras here.)
scenario="$LAN_DIR/few.txt"
echo "range TK-S10 10.77.21.1/16 5" >"$scenario"
lan_start_camsim "$scenario"
out="$LAN_DIR/cancel.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" --cancel-after 1500 >"$out"
lan_check "cancel at 1.5 s: the search ends after that pass, before the bursts are over" elapsed_between "$out" 1500 2900
lan_check "cancel: the controls are idle again" test "$(field "$out" controls)" = idle
out="$LAN_DIR/close.out"
lan_host "$GUI" --close-after 1200 >"$out"
lan_check "closing the window during a search: the worker has stopped" test "$(field "$out" closed)" = clean
lan_stop_camsim

lan_result
