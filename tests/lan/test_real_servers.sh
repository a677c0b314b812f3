#!/usr/bin/env bash
# Firmware versions read from real web servers, nginx and lighttpd, serving
# the cameras' web interfaces with Basic credentials and keeping every
# connection open: static answers with a Content-Length, GetVersion.cgi
# without an end marker, answers written in three pieces (chunked transfer
# coding, the end marker or the value cut across chunks), a 404 and a 302
# after the credentials were accepted, and a wrong password (401).  The
# real window and norva-discover read every version right, and a capture on
# the cameras' side of the link shows each exchange ending within 100 ms of
# the server's last byte, never at the 5 s answer deadline; norva-discover
# tells why each camera has no version and asks a camera that refused the
# password nothing more.
. "$(dirname "$0")/lib.sh"

GUI="$NORVA_BUILD_DIR/tests/gui_driver"
D="$NORVA_BUILD_DIR/norva-discover/norva-discover"
[ -x "$GUI" ] && [ -x "$D" ] || { echo "build gui_driver and norva-discover first"; exit 1; }
PW='Cam-4d1e7'
FAILED_TEXT="$LAN_VERSION_FAILED_TEXT"

lan_setup
. "$LAN_SRC_DIR/tests/lan/real_servers.sh"
rs_require

# The cameras, the same on both servers: the last byte of the address, the
# model, whose password the server holds, what it answers, its arguments
# (separated by ";"), the version the window shows, how many exchanges it
# takes, and what the case is about.
CASES=(
  "1|TK-S10|ours|param|system.software.revision=2.10.3|2.10.3|1|an answer with a Content-Length"
  "2|TK-R353|ours|param|system.software.revision(net)=1.20;system.software.revision(sys)=1.05;system.software.revision(cam)=2.00;system.software.revision(lens)=1.01|1.20/ 1.05/ 2.00/ 1.01|4|four revisions, a connection each"
  "3|TK-P97|ours|version|03.12.7|03.12|1|GetVersion.cgi, no end marker: five characters"
  "4|TK-P87|ours|version|2.5.1|2.5|1|GetVersion.cgi, no end marker: three characters"
  "5|TK-G6|ours|param-pieces|system.software.revision=5.0;.1&20;0 OK\r\n|5.0.1|1|three chunks, the value and the end marker cut across them"
  "6|TK-P97|ours|version-pieces|Product:NORVA\r\nVersion:0;4.0;5.99\r\n|04.05|1|three chunks, no end marker, the version cut across them"
  "7|TK-S10|ours|missing||-|1|404 after the credentials were accepted"
  "8|TK-S10|ours|redirect||-|1|302 after the credentials were accepted"
  "9|TK-S10|other|param|system.software.revision=9.9.9|-|1|another password: 401"
)
# The first three bytes of each server's camera addresses.
declare -A NET=([nginx]=10.77.50 [lighttpd]=10.77.60)
SERVERS=(nginx lighttpd)

for server in "${SERVERS[@]}"; do
  for c in "${CASES[@]}"; do
    IFS='|' read -r host model whose kind args _ <<<"$c"
    IFS=';' read -ra arglist <<<"$args"
    password=$PW
    [ "$whose" = ours ] || password="not-$PW"
    rs_camera "$server" "$model" "${NET[$server]}.$host" "$password" "$kind" "${arglist[@]}"
  done
done
lan_start_camsim "$RS_SCENARIO"
rs_start

# --- The servers answer as intended (curl, the same URLs) ---------------------------------
# So that the checks below stand on what the servers really send: the
# pieces come as chunks, a chunk a piece, and a static answer comes with a
# length on a connection that stays open.  (The statuses are read from the
# capture of our own exchanges below.)
curl_at() { lan_host curl -s "$@"; }
# comes_in_chunks URL CHUNKS: the body of URL, with its chunk framing, is CHUNKS
# (the x keeps the final line break from the command substitution).
comes_in_chunks() { [[ $(curl_at --raw -u "admin:$PW" "$1"; printf x) == "$2"x ]]; }
length_and_kept_open() {
  local trace
  trace=$(curl_at -v -o /dev/null -u "admin:$PW" "$1" 2>&1 | tr -d '\r')
  grep -qx '< Content-Length: 40' <<<"$trace" && grep -q 'left intact' <<<"$trace"
}
for server in "${SERVERS[@]}"; do
  a=${NET[$server]}
  lan_check "$server: a parameter answer in three chunks" comes_in_chunks "http://$a.5/api/param?system.software.revision" \
    $'1c\r\nsystem.software.revision=5.0\r\n5\r\n.1&20\r\n6\r\n0 OK\r\n\r\n0\r\n\r\n'
  lan_check "$server: GetVersion.cgi in three chunks" comes_in_chunks "http://$a.6/GetVersion.cgi" \
    $'18\r\nProduct:NORVA\r\nVersion:0\r\n3\r\n4.0\r\n6\r\n5.99\r\n\r\n0\r\n\r\n'
  lan_check "$server: a static answer has a Content-Length and the connection stays open" \
    length_and_kept_open "http://$a.1/api/param?system.software.revision"
done

# The version each camera's row must show, as a pattern of its five cells.
row_of() {
  local server="$1" host="$2" model="$3" version="$4"
  [ "$version" = - ] && version=""
  printf '\\d{3}\\t%s\\t\\Q%s.%s\\E\\t255\\.255\\.0\\.0\\t\\Q%s\\E' "$model" "${NET[$server]}" "$host" "$version"
}

# Every connection to SERVER's cameras in the capture ended within 100 ms
# of the server's last byte, closed by our side while the server kept it
# open: the end came from the answer itself.  (lighttpd closes the
# connection after a 401 itself; there the time to its close counts.)
exchanges_end_at_the_answer() {
  local server="$1" table="$2" bad
  bad=$(awk -F'\t' -v net="${NET[$server]}." -v closes401="$([ "$server" = lighttpd ] && echo 1)" '
    index($1, net) == 1 && ($5 == "-" || $5 >= 100 || ($3 != "client" && !(closes401 && $3 == "server" && $8 == 401)))' "$table")
  [ -z "$bad" ] || { printf 'not ended within 100 ms of the last byte, or not by our close:\n%s\n' "$bad" >&2; return 1; }
}
connections_per_camera() {
  local server="$1" table="$2" c host want got ok=0
  for c in "${CASES[@]}"; do
    IFS='|' read -r host _ _ _ _ _ want _ <<<"$c"
    got=$(awk -F'\t' -v a="${NET[$server]}.$host" '$1 == a' "$table" | wc -l)
    [ "$got" -eq "$want" ] || { echo "${NET[$server]}.$host: $got connections, $want expected" >&2; ok=1; }
  done
  return "$ok"
}
# The statuses of the answers to each of SERVER's cameras in the capture
# TABLE, in the cases' order (each once, joined by commas).
answered() {
  local server="$1" table="$2" c host out=""
  for c in "${CASES[@]}"; do
    IFS='|' read -r host _ <<<"$c"
    out="$out $(awk -F'\t' -v a="${NET[$server]}.$host" '$1 == a {print $8}' "$table" | sort -u | paste -sd,)"
  done
  echo "${out# }"
}

# --- The real window, with the password -----------------------------------------------------
rs_capture_start window
out="$LAN_DIR/window.out"
NORVA_ADMIN_PASSWORD=$PW lan_host "$GUI" >"$out" 2>"$LAN_DIR/window.err"
rs_capture_stop
rs_connections >"$LAN_DIR/window.conns"
for server in "${SERVERS[@]}"; do
  for c in "${CASES[@]}"; do
    IFS='|' read -r host model _ _ _ version _ about <<<"$c"
    lan_check "$server, $model at .$host, $about: Version \"${version#-}\"" \
      has_row "$out" "$(row_of "$server" "$host" "$model" "$version")"
  done
  lan_check "$server: each exchange ends within 100 ms of the server's last byte, by our close" \
    exchanges_end_at_the_answer "$server" "$LAN_DIR/window.conns"
  lan_check "$server: one connection per exchange" connections_per_camera "$server" "$LAN_DIR/window.conns"
  lan_check "$server: what it answered our requests (404 and 302 after the credentials)" \
    test "$(answered "$server" "$LAN_DIR/window.conns")" = "200 200 200 200 200 200 404 302 401"
done
lan_check "window: the failed queries (404, 302, 401) give the failure text" test "$(field "$out" status)" = "$FAILED_TEXT"
lan_check "window: no connection report" test "$(messages_of "$out")" -eq 0
# The search (about 3 s) and 24 exchanges, four of them 100 ms long by
# their pieces: one exchange held to the 5 s deadline would pass the bound.
lan_check "window: the search and every query end within 4.5 s" elapsed_below "$out" 4500

# --- norva-discover, the same cameras, 16 at once ----------------------------------------------
out="$LAN_DIR/discover.json"
printf '%s\n' "$PW" | lan_host "$D" --json --password-stdin >"$out" 2>"$LAN_DIR/discover.err"
lan_check "norva-discover: the window's version for every camera" python3 - "$out" "$LAN_DIR/window.out" <<'PY'
import json, sys
cameras = json.loads(open(sys.argv[1], encoding='utf-8').read())
got = {c['ip_address']: (c['model'], c['version']) for c in cameras}
want = {l.split('\t')[3]: (l.split('\t')[2], l.rstrip('\n').split('\t')[5])
        for l in open(sys.argv[2], encoding='utf-8') if l.startswith('row\t')}
if got != want:
    sys.exit('norva-discover: %s\nwindow: %s' % (sorted(got.items()), sorted(want.items())))
PY
# (Its CR is a line break there.)
holds_text() { [[ $(<"$1") == *"$2"* ]]; }
lan_check "norva-discover: the failure text on standard error" \
  holds_text "$LAN_DIR/discover.err" "$(printf '%b' "${FAILED_TEXT//\\r/\\n}")"

# Why a camera has no version: the 404 and the 302 failed, the other
# password was refused.
lan_check "norva-discover: each camera's version_status (404 and 302 failed, 401 unauthorized)" \
  python3 - "$out" "${NET[nginx]}" "${NET[lighttpd]}" <<'PY'
import json, sys
want = {'7': 'failed', '8': 'failed', '9': 'unauthorized'}
for c in json.loads(open(sys.argv[1], encoding='utf-8').read()):
    host = c['ip_address'].rsplit('.', 1)[1]
    assert c['version_status'] == want.get(host, 'read'), c
PY

# --- A wrong password ------------------------------------------------------------------------
# Every parameter request gets a 401 at once; GetVersion.cgi asks no
# credentials, so those cameras keep their versions.
rs_capture_start wrong
out="$LAN_DIR/wrong.out"
NORVA_ADMIN_PASSWORD="wrong-$PW" lan_host "$GUI" >"$out" 2>"$LAN_DIR/wrong.err"
rs_capture_stop
rs_connections >"$LAN_DIR/wrong.conns"
for server in "${SERVERS[@]}"; do
  want=""
  cells=""
  for c in "${CASES[@]}"; do
    IFS='|' read -r host model _ kind _ version _ <<<"$c"
    [[ $kind == version* ]] || version=""
    want="$want|$version"
    cells="$cells|$(grep -P "^row\t\d{3}\t$model\t\Q${NET[$server]}.$host\E\t" "$out" | cut -f6)"
  done
  lan_check "$server, wrong password: no parameter value, GetVersion.cgi still read" test "$cells" = "$want"
  lan_check "$server, wrong password: every parameter request answered 401" \
    test "$(answered "$server" "$LAN_DIR/wrong.conns")" = "401 401 200 200 401 200 401 401 401"
  lan_check "$server, wrong password: each 401 ends its exchange within 100 ms, by our close" \
    exchanges_end_at_the_answer "$server" "$LAN_DIR/wrong.conns"
done
lan_check "wrong password: the failure text" test "$(field "$out" status)" = "$FAILED_TEXT"
lan_check "wrong password: no connection report" test "$(messages_of "$out")" -eq 0
lan_check "wrong password: the search and every query end within 4.5 s" elapsed_below "$out" 4500

# norva-discover asks a camera that refused the password nothing more: one
# connection to each camera, the TK-R353's four revisions among them.
rs_capture_start discover-wrong
out="$LAN_DIR/discover-wrong.json"
printf '%s\n' "wrong-$PW" | lan_host "$D" --json --password-stdin >"$out" 2>/dev/null
rs_capture_stop
rs_connections >"$LAN_DIR/discover-wrong.conns"
for server in "${SERVERS[@]}"; do
  lan_check "$server, norva-discover, wrong password: one connection to each camera, the 401s among them" \
    test "$(answered "$server" "$LAN_DIR/discover-wrong.conns")" = "401 401 200 200 401 200 401 401 401" -a \
    "$(awk -F'\t' -v net="${NET[$server]}." 'index($1, net) == 1' "$LAN_DIR/discover-wrong.conns" | wc -l)" -eq 9
done
lan_check "norva-discover, wrong password: unauthorized where the credentials are asked, read where not" \
  python3 - "$out" <<'PY'
import json, sys
for c in json.loads(open(sys.argv[1], encoding='utf-8').read()):
    host = c['ip_address'].rsplit('.', 1)[1]
    assert c['version_status'] == ('read' if host in ('3', '4', '6') else 'unauthorized'), c
PY

lan_result
