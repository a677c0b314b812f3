#!/usr/bin/env bash
# Firmware versions at the end of a search, over real TCP connections to the
# simulated cameras that keep them open (some answering in chunks): the
# values by model, the mode correction, the failure
# text, the connection report, cameras that stay silent or trickle, Cancel
# during the queries, and the Batch auto focus command.
. "$(dirname "$0")/lib.sh"

GUI="$NORVA_BUILD_DIR/tests/gui_driver"
[ -x "$GUI" ] || { echo "build gui_driver first"; exit 1; }
# The exact bytes a camera received on its connections (escaped by camsim).
requests_to() { grep -F "http-bytes cam=$1 " "$LAN_CAMSIM_LOG" | sed 's/.* data="//; s/"$//'; }
FAILED_TEXT="$LAN_VERSION_FAILED_TEXT"

lan_setup

# --- A mixed set of models ------------------------------------------------------
scenario="$LAN_DIR/mixed.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=secret
camera TK-S10     10.77.1.1/16 rev=1.23
camera TK-R353    10.77.1.2/16 net=N1 sys=S2 cam=C3 lens=L4
camera TK-R353N   10.77.1.3/16 net=N5 sys=S6 cam=C7 lens=L8 mode=TK-R353YKP
camera TK-P87     10.77.1.4/16 version=ABCDEFG body=chunked
camera TK-P97     10.77.1.5/16 version=12345678
camera TK-G6      10.77.1.6/16 rev=6.0.1 body=chunked
camera TK-F6      10.77.1.7/16 rev=F6.1
SCENARIO
lan_start_camsim "$scenario"
out="$LAN_DIR/mixed.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" >"$out"
lan_check "TK-S10: system.software.revision in the Version cell" has_row "$out" '001\tTK-S10\t10\.77\.1\.1\t255\.255\.0\.0\t1\.23'
lan_check "TK-R353: four revisions" has_row "$out" '002\tTK-R353\t10\.77\.1\.2\t255\.255\.0\.0\tN1/ S2/ C3/ L4'
lan_check "TK-R353N whose mode is TK-R353YKP: renamed in the Model cell" \
  has_row "$out" '003\tTK-R353YKP\t10\.77\.1\.3\t255\.255\.0\.0\tN5/ S6/ C7/ L8'
lan_check "TK-P87: three characters after Version:" has_row "$out" '004\tTK-P87\t10\.77\.1\.4\t255\.255\.0\.0\tABC'
lan_check "TK-P97: five characters after Version:" has_row "$out" '005\tTK-P97\t10\.77\.1\.5\t255\.255\.0\.0\t12345'
lan_check "TK-G6 and TK-F6: named values" \
  bash -c "grep -qP '^row\t006\tTK-G6\t.*\t6\.0\.1$' '$out' && grep -qP '^row\t007\tTK-F6\t.*\tF6\.1$' '$out'"
lan_check "all versions found: the status counts the cameras" test "$(field "$out" status)" = "Detected 7 products."
lan_check "no connection report" test "$(messages_of "$out")" -eq 0
# Every camera keeps its connection open after an answer: each exchange ends
# at the answer's framing, so the queries add well under a second to the
# three seconds of the search.
lan_check "open connections: no exchange waits for its deadline" elapsed_below "$out" 4500
# Exact request bytes: a parameter request with credentials, a plain one without.
creds=$(printf 'admin:secret' | base64)
lan_check "the parameter request, byte for byte" test "$(requests_to 10.77.1.1)" = \
  "GET /api/param?system.software.revision HTTP/1.1\\r\\nHOST: 10.77.1.1\\r\\nConnection: Keep-Alive\\r\\nAuthorization: Basic $creds\\r\\n\\r\\n"
lan_check "the plain request, byte for byte, without credentials" test "$(requests_to 10.77.1.5)" = \
  "GET /GetVersion.cgi HTTP/1.1\\r\\nHOST: 10.77.1.5\\r\\nConnection: Keep-Alive\\r\\n\\r\\n\\r\\n"
lan_check "TK-R353N: four revisions, then the mode" test "$(requests_to 10.77.1.3 | sed 's/ HTTP.*//')" = \
  "$(printf 'GET /api/param?system.software.revision(%s)\n' net sys cam lens; echo 'GET /api/param?system.mode')"

# Batch auto focus: one request to the selected camera, parameter or plain form.
out="$LAN_DIR/focus.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" --batch-focus 10.77.1.1 >"$out"
lan_check "batch auto focus, TK-S10: the parameter request with credentials" \
  bash -c "grep -qF 'GET /api/param?camera.focus=op_auto HTTP/1.1\\r\\nHOST: 10.77.1.1\\r\\nConnection: Keep-Alive\\r\\nAuthorization: Basic $creds\\r\\n\\r\\n' '$LAN_CAMSIM_LOG'"
out="$LAN_DIR/focus-plain.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" --batch-focus 10.77.1.5 >"$out"
lan_check "batch auto focus, TK-P97: the plain request without credentials" \
  bash -c "grep -qF 'GET /camera.focus=op_auto HTTP/1.1\\r\\nHOST: 10.77.1.5\\r\\nConnection: Keep-Alive\\r\\n\\r\\n\\r\\n' '$LAN_CAMSIM_LOG'"
lan_stop_camsim

# --- Failures ------------------------------------------------------------------
scenario="$LAN_DIR/fail.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=secret
camera TK-S10   10.77.2.1/16
camera TK-F4    10.77.2.2/16 http=401
camera TK-P311  10.77.2.3/16 version=99.99
SCENARIO
lan_start_camsim "$scenario"
out="$LAN_DIR/p311.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" >"$out"
lan_check "TK-P311 gives no version: the failure text" test "$(field "$out" status)" = "$FAILED_TEXT"
lan_check "TK-P311's Version cell stays empty" has_row "$out" '003\tTK-P311\t10\.77\.2\.3\t255\.255\.0\.0\t'
out="$LAN_DIR/wrongpw.out"
NORVA_ADMIN_PASSWORD=wrong lan_host "$GUI" >"$out"
lan_check "wrong password: no values" test -z "$(grep -P '^row\t00[12]\t' "$out" | cut -f6 | tr -d '\n')"
lan_check "wrong password: the failure text" test "$(field "$out" status)" = "$FAILED_TEXT"
lan_stop_camsim

# A redirection is no answer to the request: a 302 whose body holds what
# looks like the value gives none, in the window and norva-discover alike,
# and asks nothing more of the camera than a failed answer would.
scenario="$LAN_DIR/redirect.txt"
printf 'defaults password=secret\ncamera TK-S10 10.77.5.1/16 http=302\ncamera TK-P97 10.77.5.2/16 http=302\n' >"$scenario"
lan_start_camsim "$scenario"
out="$LAN_DIR/redirect.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" >"$out"
lan_check "302 with a value in its body: the window shows no version" \
  bash -c "! grep -q 'FROM-302' '$out' && [ \"\$(grep -cP '^row\t\d{3}\tTK-(S10|P97)\t10\.77\.5\.[12]\t255\.255\.0\.0\t\$' '$out')\" = 2 ]"
lan_check "302: the failure text" test "$(field "$out" status)" = "$FAILED_TEXT"
printf 'secret\n' >"$LAN_DIR/pw"
lan_host "$NORVA_BUILD_DIR/norva-discover/norva-discover" --password-stdin --json <"$LAN_DIR/pw" >"$LAN_DIR/redirect.json" 2>/dev/null
lan_check "302: norva-discover reads no version either" \
  bash -c "! grep -q 'FROM-302' '$LAN_DIR/redirect.json' && [ \"\$(grep -c '\"version_status\":\"failed\"' '$LAN_DIR/redirect.json')\" = 2 ]"
lan_stop_camsim

scenario="$LAN_DIR/f4.txt"
printf 'defaults password=secret\ncamera TK-S10 10.77.3.1/16\ncamera TK-F4 10.77.3.2/16 http=500\n' >"$scenario"
lan_start_camsim "$scenario"
out="$LAN_DIR/f4.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" >"$out"
lan_check "a failing TK-F4 keeps the count" test "$(field "$out" status)" = "Detected 2 products."
lan_stop_camsim

# A refused camera: one report per exchange, with the exact text.
scenario="$LAN_DIR/refuse.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=secret
camera TK-S10   10.77.4.1/16 http=refuse
camera TK-R353N 10.77.4.2/16 http=refuse
SCENARIO
lan_start_camsim "$scenario"
out="$LAN_DIR/refuse.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" >"$out"
lan_check "refused TK-S10: one report" test "$(grep -cF 'No. 001\n' "$out")" -eq 1
lan_check "refused TK-S10: the report's text" grep -qxF "$(printf 'message\t')Connect Error (WSAECONNREFUSED)\\n\\tNo. 001\\n\\tModel: TK-S10\\n\\tIP Address: 10.77.4.1" "$out"
lan_check "refused TK-R353N: five reports (four revisions and the mode)" test "$(grep -cF 'No. 002\n' "$out")" -eq 5
lan_check "refused cameras: the failure text" test "$(field "$out" status)" = "$FAILED_TEXT"
lan_stop_camsim

# A silent camera and a trickling one cost no more than the answer deadline
# (5 s each); Search stays disabled until the last query is done.
scenario="$LAN_DIR/slow.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=secret
camera TK-S10 10.77.5.1/16 http=silent
camera TK-S10 10.77.5.2/16 http=trickle
camera TK-S10 10.77.5.3/16 rev=fine
SCENARIO
lan_start_camsim "$scenario"
out="$LAN_DIR/slow.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" >"$out"
lan_check "silent and trickling cameras: the search ends after both deadlines, not later" elapsed_between "$out" 13000 20000
lan_check "the camera after them still gets its version" has_row "$out" '003\tTK-S10\t10\.77\.5\.3\t255\.255\.0\.0\tfine'
lan_check "silent and trickling cameras give no value and no report" test "$(messages_of "$out")" -eq 0
lan_check "the controls are idle only at the end" test "$(field "$out" controls)" = idle
# Cancel during the queries: the later Version cells stay empty.
out="$LAN_DIR/cancel.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" --cancel-after 4500 >"$out"
lan_check "cancel during the first query: the search ends after it" elapsed_between "$out" 8000 12500
lan_check "cancel: the later cameras are not asked" has_row "$out" '003\tTK-S10\t10\.77\.5\.3\t255\.255\.0\.0\t'
# Closing the window during a query ends the program cleanly.
out="$LAN_DIR/close.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" --close-after 4500 >"$out"
lan_check "closing during the queries: the worker stops" test "$(field "$out" closed)" = clean
lan_stop_camsim

lan_result
