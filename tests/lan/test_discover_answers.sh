#!/usr/bin/env bash
# norva-discover's answers to the operator's questions, in the test LAN: why
# each camera has no version (a camera per reason, in JSON, the table and
# --explain), one request only to a camera that refuses the password (the
# window keeps its series), what changed since an earlier --json output
# (and every malformed FILE refused before anything is sent), --strict on a
# partial search (no UDP port 80) and on failed queries, and all of it in
# Japanese.
. "$(dirname "$0")/lib.sh"

D="$NORVA_BUILD_DIR/norva-discover/norva-discover"
GUI="$NORVA_BUILD_DIR/tests/gui_driver"
[ -x "$D" ] && [ -x "$GUI" ] || { echo "build norva-discover and gui_driver first"; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed"; exit 1; }
export PYTHONDONTWRITEBYTECODE=1
PW='Pw-4d1a7b'

lan_setup
(umask 077 && printf '%s\n' "$PW" >"$LAN_DIR/pw")
requests_to() { grep -c "http-req cam=$1 " "$LAN_CAMSIM_LOG"; }
# Short time-outs: the silent and the unanswering camera end in a second.
run_d() { lan_host "$D" --timeout-connect 1 --timeout-answer 1 "$@"; }

# --- A camera per reason ------------------------------------------------------
# 10.77.1.2 is a TK-R353N (five questions for a version) whose password is
# not the one given: a real wrong password.  10.77.1.3 answers 401 whatever
# is sent.  10.77.1.9 names another address in its reply; 192.168.77.7
# answers from outside the interface's subnet.
scenario="$LAN_DIR/reasons.txt"
cat >"$scenario" <<SCENARIO
defaults password=$PW
camera TK-S10   10.77.1.1/16 rev=1.23
camera TK-R353N 10.77.1.2/16 password=another
camera TK-R353N 10.77.1.3/16 http=401
camera TK-S10   10.77.1.4/16 http=refuse
camera TK-S10   10.77.1.5/16 http=silent
camera TK-S10   10.77.1.6/16 http=nosyn
camera TK-S10   10.77.1.7/16 http=500
camera TK-S10   10.77.1.8/16 raw=system.id=TK-S10(203.0.113.7/16)%26200%20OK%0D%0A
camera TK-S10   203.0.113.7/16 reply=none
camera TK-S10   192.168.77.7/24
SCENARIO
lan_start_camsim "$scenario"

out="$LAN_DIR/reasons.json"; err="$LAN_DIR/reasons.err"
run_d --json --explain --password-file "$LAN_DIR/pw" >"$out" 2>"$err"
rc=$?
cat >"$LAN_DIR/reasons_check.py" <<'PY'
import json, sys
cameras = {c['ip_address']: c for c in json.load(open(sys.argv[1]))}
want = {'10.77.1.1': 'read', '10.77.1.2': 'unauthorized', '10.77.1.3': 'unauthorized', '10.77.1.4': 'refused',
        '10.77.1.5': 'timeout', '10.77.1.6': 'timeout', '10.77.1.7': 'failed', '203.0.113.7': 'named-other',
        '192.168.77.7': 'outside-subnet'}
got = {a: c.get('version_status') for a, c in cameras.items()}
assert got == want, got
# The connection report's text where there was one, and only there.
assert 'Connect Error (WSAECONNREFUSED)' in cameras['10.77.1.4']['version_report'], cameras['10.77.1.4']
assert '\tIP Address: 10.77.1.4' in cameras['10.77.1.4']['version_report']
assert 'Connect Error (WSAETIMEDOUT)' in cameras['10.77.1.6']['version_report'], cameras['10.77.1.6']
for a in want:
    if a not in ('10.77.1.4', '10.77.1.6'):
        assert 'version_report' not in cameras[a], cameras[a]
assert cameras['10.77.1.1']['version'] == '1.23'
PY
lan_check "reasons: the search ran (exit 0 without --strict)" test "$rc" -eq 0
lan_check "reasons (--json): version_status of each camera, version_report where a connection failed" \
  python3 "$LAN_DIR/reasons_check.py" "$out"
lan_check "reasons: the TK-R353N with another password got exactly one request" test "$(requests_to 10.77.1.2)" -eq 1
lan_check "reasons: the camera answering 401 to all got exactly one request" test "$(requests_to 10.77.1.3)" -eq 1
lan_check "reasons: a healthy TK-S10 still got its one request" test "$(requests_to 10.77.1.1)" -eq 1
# --explain: each camera without a version, in list order, with its reason.
python3 - "$out" "$err" >"$LAN_DIR/explain.want" <<'PY'
import json, sys
reasons = {'unauthorized': 'the camera refused the password (401); it was asked nothing more',
           'refused': 'the camera refused the connection', 'timeout': 'no answer in time',
           'failed': 'the query failed (an error answer such as 500, an answer without a version, or a connection error)',
           'named-other': 'not asked: its reply named another address than the one it came from',
           'outside-subnet': 'not asked: its reply came from outside the subnet of the interface it came in by and '
                             'of every allowed subnet (--allow-subnet names a subnet to ask)'}
print('  cameras without a version:')
for c in json.load(open(sys.argv[1])):
    if c['version_status'] != 'read':
        print('    %s %s %s: %s' % (c['no'], c['model'], c['ip_address'], reasons[c['version_status']]))
PY
sed -n '/^  cameras without a version:$/,/^  this run:/p' "$err" | sed '$d' >"$LAN_DIR/explain.got"
lan_check "reasons (--explain): each camera without a version with its reason, in list order" \
  cmp "$LAN_DIR/explain.want" "$LAN_DIR/explain.got"

out="$LAN_DIR/reasons.table"
run_d --table --strict --password-file "$LAN_DIR/pw" >"$out" 2>/dev/null
rc=$?
lan_check "--strict: a failed version query exits 3" test "$rc" -eq 3
row_has() { grep -E "^[0-9]{3} +[^ ]+ +$2 .*$3\$" "$1" >/dev/null; }
lan_check "reasons (--table): the version where it was read" row_has "$out" '10\.77\.1\.1' ' 1\.23'
lan_check "reasons (--table): a short reason where it is missing" \
  bash -c "$(declare -f row_has); row_has '$out' '10\.77\.1\.2' '\(password refused: 401\)' &&
    row_has '$out' '10\.77\.1\.4' '\(connection refused\)' && row_has '$out' '10\.77\.1\.5' '\(timed out\)' &&
    row_has '$out' '10\.77\.1\.7' '\(failed\)' && row_has '$out' '203\.0\.113\.7' '\(not asked: the reply named another address\)' &&
    row_has '$out' '192\.168\.77\.7' '\(not asked: outside the subnets\)'"

# Without a password every camera says so, and --strict has nothing against
# it: no camera was asked.
out="$LAN_DIR/nopw.json"
run_d --json --strict >"$out" 2>/dev/null
rc=$?
lan_check "no password: every camera is no-password, --strict exits 0" \
  bash -c "test $rc -eq 0 && test \$(grep -c '\"version_status\":\"no-password\"' '$out') -eq 9"

# The window keeps its series: the TK-R353N with another password is asked
# its five questions, and the CSV of norva-discover is still the window's.
before=$(requests_to 10.77.1.2)
NORVA_ADMIN_PASSWORD=$PW lan_host "$GUI" >"$LAN_DIR/window.gui" 2>/dev/null
lan_check "the window: still five requests to the TK-R353N that refuses the password" \
  test "$(( $(requests_to 10.77.1.2) - before ))" -eq 5
lan_stop_camsim

# --- --strict on a partial search ----------------------------------------------
# Without cap_net_bind_service the interface's socket cannot bind UDP port
# 80: the search runs on the broadcast socket, and only --strict says so in
# its exit status.
scenario="$LAN_DIR/healthy.txt"
printf 'defaults password=%s\ncamera TK-S10 10.77.1.1/16 rev=2.0\ncamera TK-G6 10.77.1.2/16\n' "$PW" >"$scenario"
lan_start_camsim "$scenario"
run_d --strict --password-file "$LAN_DIR/pw" >"$LAN_DIR/healthy.csv" 2>/dev/null
lan_check "--strict: a whole search with every version read exits 0" test "$?" -eq 0
no_port80() { lan_host setpriv --bounding-set=-net_bind_service -- "$D" "$@"; }
no_port80 --password-file "$LAN_DIR/pw" >"$LAN_DIR/partial.csv" 2>"$LAN_DIR/partial.err"
rc=$?
lan_check "no UDP port 80, without --strict: exit 0" test "$rc" -eq 0
no_port80 --strict --password-file "$LAN_DIR/pw" >"$LAN_DIR/partial-strict.csv" 2>"$LAN_DIR/partial-strict.err"
rc=$?
lan_check "no UDP port 80, --strict: exit 3, the list still printed" \
  bash -c "test $rc -eq 3 && grep -q '\"10.77.1.1\",\"255.255.0.0\",\"2.0\"' '$LAN_DIR/partial-strict.csv' &&
    cmp -s '$LAN_DIR/partial.csv' '$LAN_DIR/partial-strict.csv'"
lan_host "$D" --help >"$LAN_DIR/help.out"
lan_check "--help: the exit statuses 0, 1, 2, 3, 130 and 143" \
  bash -c "grep -qE '^  3 +with --strict' '$LAN_DIR/help.out' && grep -qE '^  130 +stopped by Ctrl\+C \(143 by SIGTERM\)' '$LAN_DIR/help.out' && grep -qE '^  1 +an error' '$LAN_DIR/help.out'"
lan_stop_camsim

# --- What changed since an earlier list ----------------------------------------
# The earlier run: five cameras.  The later one: 10.77.2.2 gone, 10.77.2.6
# new, 10.77.2.3 with another version, 10.77.2.4 with another model,
# 10.77.2.5 read before and refused now (no version to compare: not
# changed), 10.77.2.1 as it was.
scenario="$LAN_DIR/before.txt"
cat >"$scenario" <<SCENARIO
defaults password=$PW
camera TK-S10 10.77.2.1/16 rev=1.0
camera TK-S10 10.77.2.2/16 rev=1.0
camera TK-S10 10.77.2.3/16 rev=1.0
camera TK-S10 10.77.2.4/16 rev=1.0
camera TK-S10 10.77.2.5/16 rev=1.0
SCENARIO
lan_start_camsim "$scenario"
run_d --json --password-file "$LAN_DIR/pw" >"$LAN_DIR/before.json" 2>/dev/null
run_d --json --password-file "$LAN_DIR/pw" --since "$LAN_DIR/before.json" >"$LAN_DIR/same.json" 2>"$LAN_DIR/same.err"
rc=$?
lan_check "--since, nothing changed (JSON): nothing printed, exit 0" bash -c "test $rc -eq 0 && ! test -s '$LAN_DIR/same.json'"
for form in --csv --table; do
  run_d "$form" --password-file "$LAN_DIR/pw" --since "$LAN_DIR/before.json" >"$LAN_DIR/same.out" 2>/dev/null
  lan_check "--since, nothing changed ($form): nothing printed" test ! -s "$LAN_DIR/same.out"
done
lan_stop_camsim

scenario="$LAN_DIR/after.txt"
cat >"$scenario" <<SCENARIO
defaults password=$PW
camera TK-S10 10.77.2.1/16 rev=1.0
camera TK-S10 10.77.2.3/16 rev=1.1
camera TK-G6  10.77.2.4/16 rev=1.0
camera TK-S10 10.77.2.5/16 http=refuse
camera TK-P97 10.77.2.6/16 version=12345
SCENARIO
lan_start_camsim "$scenario"
run_d --json --password-file "$LAN_DIR/pw" --since "$LAN_DIR/before.json" >"$LAN_DIR/changes.json" 2>/dev/null
cat >"$LAN_DIR/changes_check.py" <<'PY'
import json, sys
changes = json.load(open(sys.argv[1]))
got = [(c['change'], c['ip_address']) for c in changes]
want = [('changed', '10.77.2.3'), ('changed', '10.77.2.4'), ('new', '10.77.2.6'), ('gone', '10.77.2.2')]
assert got == want, got
by = {c['ip_address']: c for c in changes}
assert by['10.77.2.3']['version'] == '1.1' and by['10.77.2.3']['before']['version'] == '1.0', by['10.77.2.3']
assert by['10.77.2.4']['model'] == 'TK-G6' and by['10.77.2.4']['before']['model'] == 'TK-S10'
assert by["10.77.2.6"]["version"] == "12345" and 'before' not in by['10.77.2.6']
assert by['10.77.2.2']['version'] == '1.0' and by['10.77.2.2']['version_status'] == 'read'
PY
lan_check "--since (JSON): changed, new and gone, with the earlier fields under before" \
  python3 "$LAN_DIR/changes_check.py" "$LAN_DIR/changes.json"
run_d --csv --password-file "$LAN_DIR/pw" --since "$LAN_DIR/before.json" >"$LAN_DIR/changes.csv" 2>/dev/null
printf '%s\r\n' '"Change","No.","Model","IP Address","Subnet Mask","  Version","Model before","Version before"' \
  '"changed","002","TK-S10","10.77.2.3","255.255.0.0","1.1","TK-S10","1.0"' \
  '"changed","003","TK-G6","10.77.2.4","255.255.0.0","1.0","TK-S10","1.0"' \
  '"new","005","TK-P97","10.77.2.6","255.255.0.0","12345","",""' \
  '"gone","002","TK-S10","10.77.2.2","255.255.0.0","1.0","",""' >"$LAN_DIR/changes.csv.want"
lan_check "--since (CSV): the changes with the earlier model and version as columns" \
  cmp "$LAN_DIR/changes.csv.want" "$LAN_DIR/changes.csv"
run_d --table --password-file "$LAN_DIR/pw" --since "$LAN_DIR/before.json" >"$LAN_DIR/changes.table" 2>/dev/null
lan_check "--since (table): a change column in front, the earlier model and version behind" \
  bash -c "head -1 '$LAN_DIR/changes.table' | grep -qE '^Change +No\. +Model +IP Address +Subnet Mask +Version +Model before +Version before$' &&
    grep -qE '^gone +002 +TK-S10 +10\.77\.2\.2 ' '$LAN_DIR/changes.table' && test \$(wc -l <'$LAN_DIR/changes.table') -eq 6"

# FILEs that are not an earlier --json output: refused with one line, exit
# 2, nothing on standard output, and nothing sent (no probe reaches the
# cameras).
mkdir "$LAN_DIR/files"
f="$LAN_DIR/files"
: >"$f/empty"
printf '[' >"$f/cut"
printf '{}' >"$f/object"
printf '[1]' >"$f/number"
printf '[{"no":"001"}]' >"$f/missing"
sed 's/"prefix_length":16/"prefix_length":"16"/' "$LAN_DIR/before.json" >"$f/kind"
sed 's/"version_status":"read"/"version_status":"fine"/' "$LAN_DIR/before.json" >"$f/status"
cp "$LAN_DIR/changes.json" "$f/changes"
head -c 300 "$LAN_DIR/before.json" >"$f/partial"
printf '[{"no":"\xff"}]' >"$f/latin1"
python3 -c 'print("[" * 100000)' >"$f/deep"
python3 -c 'import sys; sys.stdout.write("[" + ",".join(["0"] * 600000) + "]")' >"$f/large"
printf '\xef\xbb\xbf' | cat - "$LAN_DIR/before.json" >"$f/bom"
mkfifo "$f/fifo"
mkdir "$f/folder"
cat >"$f/cases" <<CASES
empty|not JSON (at byte 1)
cut|not JSON (at byte 2)
object|not a list of cameras
number|not a list of cameras
missing|camera 1 has no "model"
kind|camera 1 has a "prefix_length" of another kind
status|camera 1 has a "version_status" of another kind
changes|not a list of cameras
partial|not JSON
latin1|not JSON (at byte 9)
deep|not JSON
large|larger than 1048576 bytes
bom|not JSON (at byte 1)
fifo|not a regular file
folder|not a regular file
nosuch|cannot open it: No such file or directory
CASES
while IFS='|' read -r name says; do
  before=$(grep -c 'udp-rx ' "$LAN_CAMSIM_LOG")
  timeout 20 ip netns exec "$LAN_HOST_NS" "$D" --json --since "$f/$name" >"$f/$name.out" 2>"$f/$name.err"
  rc=$?
  sent=$(( $(grep -c 'udp-rx ' "$LAN_CAMSIM_LOG") - before ))
  lan_check "--since FILE $name: refused (exit 2), one line ($says), nothing printed or sent" \
    bash -c "test $rc -eq 2 && test \$(wc -l <'$f/$name.err') -eq 1 && grep -qF -- '$says' '$f/$name.err' &&
      grep -qF -- '--since $f/$name: ' '$f/$name.err' && ! test -s '$f/$name.out' && test $sent -eq 0"
done <"$f/cases"

# --- Japanese -----------------------------------------------------------------------
ja() { LANG=ja_JP.UTF-8 "$@"; }
ja run_d --table --explain --password-file "$LAN_DIR/pw" >"$LAN_DIR/ja.table" 2>"$LAN_DIR/ja.err"
lan_check "Japanese (--table): the window's column titles and a reason in Japanese" \
  bash -c "head -1 '$LAN_DIR/ja.table' | grep -q '機種名' && grep -qE '10\.77\.2\.5 .*\(接続拒否\)$' '$LAN_DIR/ja.table'"
lan_check "Japanese (--explain): the explanation and the cameras without a version in Japanese" \
  bash -c "grep -qx '検索の説明:' '$LAN_DIR/ja.err' && grep -qx '  バージョンのないカメラ:' '$LAN_DIR/ja.err' &&
    grep -qx '    004 TK-S10 10.77.2.5: カメラが接続を拒否しました' '$LAN_DIR/ja.err' && grep -qx 'カメラが見つからない主な原因:' '$LAN_DIR/ja.err'"
lan_check "Japanese: the window's status line" contains "$LAN_DIR/ja.err" "Version取得に失敗した機種があります。"
ja run_d --table --password-file "$LAN_DIR/pw" --since "$LAN_DIR/before.json" >"$LAN_DIR/ja-changes.table" 2>/dev/null
lan_check "Japanese (--since --table): the change words and columns in Japanese" \
  bash -c "head -1 '$LAN_DIR/ja-changes.table' | grep -qE '^変化 +No\. +機種名 .* 変更前の機種名 +変更前のバージョン$' &&
    grep -qE '^消失 +002 ' '$LAN_DIR/ja-changes.table' && grep -qE '^新規 +005 ' '$LAN_DIR/ja-changes.table'"
ja lan_host "$D" --since "$f/kind" >/dev/null 2>"$LAN_DIR/ja-since.err"
lan_check "Japanese: a refused FILE in Japanese" \
  contains "$LAN_DIR/ja-since.err" "norva-discover --json の出力ではありません: カメラ 1 の \"prefix_length\" の種類が違います"
ja lan_host "$D" --jobs 0 >/dev/null 2>"$LAN_DIR/ja-usage.err"
lan_check "Japanese: a usage error in Japanese, with the hint to --help" \
  contains "$LAN_DIR/ja-usage.err" "norva-discover: --jobs には 1 から 255 までの数を指定してください (詳しくは norva-discover --help)"
lan_host "$D" --lang ja --interface nosuch0 >/dev/null 2>"$LAN_DIR/ja-noif.err"
lan_check "--lang ja: the interface error in Japanese" \
  contains "$LAN_DIR/ja-noif.err" "nosuch0 という名前のインターフェースはありません"
# The progress line on a terminal (the refused camera's series and the
# others take a moment), between the reports.
lan_stop_camsim
printf 'defaults password=%s\ncamera TK-S10 10.77.3.1/16 http-delay=800\ncamera TK-S10 10.77.3.2/16 http-delay=800\n' "$PW" \
  >"$LAN_DIR/slow.txt"
lan_start_camsim "$LAN_DIR/slow.txt"
LANG=ja_JP.UTF-8 python3 "$LAN_SRC_DIR/tests/lan/fixtures/on_tty.py" "$LAN_DIR/ja.tty" ip netns exec "$LAN_HOST_NS" "$D" --jobs 1 --password-file "$LAN_DIR/pw"
lan_check "Japanese: the progress line on a terminal" grep -qaE 'バージョン: [0-9] / 2 台、[0-9.]+ 秒' "$LAN_DIR/ja.tty"
lan_stop_camsim
ja lan_host "$D" >/dev/null 2>"$LAN_DIR/ja-none.err"
lan_check "Japanese: no camera found, in Japanese" \
  bash -c "grep -qx 'norva-discover: カメラが見つかりません。' '$LAN_DIR/ja-none.err' && grep -qx '  詳しくは norva-discover --explain で表示されます。' '$LAN_DIR/ja-none.err'"

lan_result
