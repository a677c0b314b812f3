#!/usr/bin/env bash
# Self-test of the camera simulator in the test LAN: discovery by broadcast,
# by unicast and by multicast on a second interface, the simulator's log and
# its file (new, mode 0600; nothing else at its path is followed or used), the
# web interface with curl and with the utility's exact request bytes, the
# keep-alive, the faults, a reply delay, and the flood mode.
. "$(dirname "$0")/lib.sh"

lan_setup --two

scenario="$LAN_DIR/scenario.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=secret
camera TK-S10   10.77.1.1/16 rev=1.2.3
camera TK-R353N 10.77.1.2/16 reply=group mode=TK-R353YKP net=N-1 sys=S-2 cam=C-3 lens=L-4
camera TK-P97   10.77.1.3/24 reply=both version=AB.CD.EF
camera TK-G6    10.77.1.4/16 reply=none
camera TK-F4    10.77.1.5/16 malformed
camera TK-F6    10.77.1.6/16 oversize
camera TK-G6    10.77.1.7/16 dup=TK-OTHER
camera TK-S10   10.77.1.8/16 burst=20
camera TK-S10   10.77.1.9/16 delay=300
camera TK-P87   10.78.1.1/16 password=other%20pw
camera TK-S10   10.77.1.20/16 http=refuse
camera TK-S10   10.77.1.21/16 http=silent
camera TK-S10   10.77.1.22/16 http=trickle
camera TK-S10   10.77.1.23/16 http=close-early
camera TK-S10   10.77.1.24/16 http=500
camera TK-S10   10.77.1.25/16 http=long
camera TK-S10   10.77.1.26/16 http=value401
camera TK-S10   10.77.1.27/16 http=401
camera TK-S10   10.77.1.28/16 http=nosyn
SCENARIO
lan_start_camsim "$scenario"
log="$LAN_CAMSIM_LOG"
sim="$LAN_CAMSIM"

# --- Scenario files --------------------------------------------------------------

# bad_scenario LINE EXPECTED: the line is refused with EXPECTED in the message.
bad_scenario() {
  printf '%s\n' "$1" >"$LAN_DIR/bad.txt"
  local msg
  msg=$("$sim" check "$LAN_DIR/bad.txt" 2>&1)
  [ $? -eq 2 ] && [[ "$msg" == *"bad.txt:1: "*"$2"* ]]
}
while IFS='|' read -r line expected; do
  lan_check "scenario refused: $line" bad_scenario "$line" "$expected"
done <<'CASES'
camera TK-S10 10.77.1.1/16 colour=red|unknown option "colour"
camera TK-S10 10.77.1.300/16|bad IPv4 address
camera TK-S10 10.77.1.1|address needs /PREFIX
camera TK-S10 10.77.1.1/16 burst=0|burst must be
camera TK-S10 10.77.1.1/16 oversize=1024|oversize must be
camera TK-S10 10.77.1.1/16 reply=sometimes|reply must be
camera TK-S10 10.77.1.1/16 delay=10001|delay must be
camera TK-S10 10.77.1.1/16 delay=-1|delay must be
camera TK-S10 10.77.1.1/16 http=slow|unknown http fault
camera TK%2 10.77.1.1/16|bad %-escape
range TK-S10 255.255.255.250/8 10|runs past 255.255.255.254
range TK-S10 10.0.0.1/8 5000|COUNT must be
cameras TK-S10 10.77.1.1/16|unknown statement
CASES
printf 'camera A 10.77.1.1/16\ncamera B 10.77.1.1/16\n' >"$LAN_DIR/bad.txt"
lan_check "scenario refused: an address used twice" \
  bash -c '"$0" check "$1" 2>&1 | grep -qF "bad.txt:2: address 10.77.1.1 used twice"' "$sim" "$LAN_DIR/bad.txt"
lan_check "the simulator refuses the machine's own network namespace" \
  bash -c '"$0" run "$1" 2>&1 | grep -qF "runs only inside a network namespace"' "$sim" "$scenario"

has_line() { grep -qxF -- "$2" "$1"; }
count_of() { grep -cF -- "$2" "$1"; }

# --- Discovery ---------------------------------------------------------------

out="$LAN_DIR/probe-broadcast.txt"
lan_host "$sim" probe --broadcast --listen-group 10.77.0.1 --wait 800 >"$out"
lan_check "unicast reply from the camera's own address and port 80" has_line "$out" \
  'reply from=10.77.1.1:80 to=10.77.0.1 via=unicast len=39 data="system.id=TK-S10(10.77.1.1/16)&200 OK\r\n"'
lan_check "group reply to 239.0.255.254" has_line "$out" \
  'reply from=10.77.1.2:80 to=239.0.255.254 via=group len=41 data="system.id=TK-R353N(10.77.1.2/16)&200 OK\r\n"'
lan_check "a group camera sends no unicast reply" lacks "$out" 'from=10.77.1.2:80 to=10.77.0.1'
lan_check "reply=both answers by unicast and to the group" \
  test "$(grep -c 'from=10.77.1.3:80' "$out")" -eq 2
lan_check "reply=none stays silent" lacks "$out" 'from=10.77.1.4:'
lan_check "malformed reply ends without CR" has_line "$out" \
  'reply from=10.77.1.5:80 to=10.77.0.1 via=unicast len=37 data="system.id=TK-F4(10.77.1.5/16)&200 OK\n"'
lan_check "oversize datagram: 1100 bytes, a valid reply up to a NUL" \
  grep -qF 'reply from=10.77.1.6:80 to=10.77.0.1 via=unicast len=1100 data="system.id=TK-F6(10.77.1.6/16)&200 OK\r\n\0xxx' "$out"
lan_check "duplicate with another model comes after the reply" \
  test "$(grep -F 'from=10.77.1.7:80' "$out" | sed 's/.*system.id=\([^(]*\)(.*/\1/' | tr '\n' ' ')" = "TK-G6 TK-OTHER "
lan_check "burst of 20 datagrams" test "$(count_of "$out" 'from=10.77.1.8:80')" -eq 20
lan_check "a broadcast leaves by the default route only (no camera behind norva1 answers)" \
  lacks "$out" 'from=10.78.'
lan_check "a delay=300 camera answers the broadcast within the window too" has_line "$out" \
  'reply from=10.77.1.9:80 to=10.77.0.1 via=unicast len=39 data="system.id=TK-S10(10.77.1.9/16)&200 OK\r\n"'
lan_check "all replies counted (1+1+2+1+1+2+20+1 and 9 HTTP-fault cameras)" has_line "$out" 'replies=38'
lan_check "log: the broadcast probe with its sender and interface" \
  grep -qE 'udp-rx from=10\.77\.0\.1:[0-9]+ to=255\.255\.255\.255 if=cam0 len=11 data="system\.id\\r\\n"' "$log"

out="$LAN_DIR/probe-unicast.txt"
lan_host "$sim" probe --to 10.77.1.1 --wait 500 >"$out"
lan_check "a probe to one camera's address gets that camera's reply alone" \
  test "$(grep '^reply ' "$out" | grep -c 'from=10.77.1.1:80')" -eq 1 -a "$(grep -c '^reply ' "$out")" -eq 1
lan_check "log: the unicast probe's destination" grep -qE 'udp-rx from=10\.77\.0\.1:[0-9]+ to=10\.77\.1\.1 if=cam0' "$log"

out="$LAN_DIR/probe-multicast.txt"
lan_host "$sim" probe --multicast 10.78.0.1 --bind 10.78.0.1:80 --wait 500 >"$out"
lan_check "multicast out of the second interface reaches the camera behind it" has_line "$out" \
  'reply from=10.78.1.1:80 to=10.78.0.1 via=unicast len=39 data="system.id=TK-P87(10.78.1.1/16)&200 OK\r\n"'
lan_check "... and only that camera" has_line "$out" 'replies=1'
lan_check "log: the multicast probe from port 80 on cam1" \
  grep -qF 'udp-rx from=10.78.0.1:80 to=239.0.255.255 if=cam1 len=11' "$log"

# --- Reply delay -----------------------------------------------------------------

# valid_replies FILE: how many datagrams in the probe output FILE a receiver
# would take as a reply: at most 1024 bytes; up to the first NUL exactly
# "system.id=" BODY "&200 OK\r\n" with one "&"; in BODY the last "(", the last
# "/" behind it with at most 15 bytes between, a ")" behind that, and a
# prefix 0..32 (C white space and a sign allowed in front, anything behind).
# A datagram shown cut that begins "system.id=" and has no NUL in the part
# shown counts too.  This mirrors the receiver's rules in test code of its own.
valid_replies() {
  awk '
    function unescape(s,   out, i, n, ch, hex) {
      out = ""; nul = 0; n = length(s)
      for (i = 1; i <= n; i++) {
        ch = substr(s, i, 1)
        if (ch != "\\") { out = out ch; continue }
        ch = substr(s, ++i, 1)
        if (ch == "0") { nul = 1; return out }
        if (ch == "r") out = out "\r"
        else if (ch == "n") out = out "\n"
        else if (ch == "t") out = out "\t"
        else if (ch == "x") {
          hex = substr(s, i + 1, 2); i += 2
          hex = tolower(hex)
          out = out (hex == "0b" ? "\v" : hex == "0c" ? "\f" : "#")
        } else out = out ch
      }
      return out
    }
    function valid(t,   amp, body, o, sl, c, p, i, neg) {
      amp = index(t, "&")
      if (!amp || substr(t, amp + 1) != "200 OK\r\n") return 0
      body = substr(t, 1, amp - 1)
      if (substr(body, 1, 10) != "system.id=") return 0
      o = 0
      for (i = length(body); i > 10; i--) if (substr(body, i, 1) == "(") { o = i; break }
      if (!o) return 0
      sl = 0
      for (i = length(body); i > o; i--) if (substr(body, i, 1) == "/") { sl = i; break }
      if (!sl || sl - o - 1 > 15) return 0
      c = index(substr(body, sl + 1), ")")
      if (!c) return 0
      p = substr(body, sl + 1, c - 1)
      sub(/^[ \t\n\v\f\r]*/, "", p)
      neg = 0
      if (substr(p, 1, 1) == "-") { neg = 1; p = substr(p, 2) } else if (substr(p, 1, 1) == "+") p = substr(p, 2)
      match(p, /^[0-9]*/); p = substr(p, 1, RLENGTH); sub(/^0+/, "", p)
      if (p == "") return 1
      return !neg && length(p) <= 2 && p + 0 <= 32
    }
    /^reply / {
      len = $0; sub(/.* len=/, "", len); sub(/ .*/, "", len)
      if (len + 0 > 1024) next
      cut = / \(cut\)$/
      d = $0; sub(/^[^"]*data="/, "", d)
      if (cut) sub(/" \(cut\)$/, "", d); else sub(/"$/, "", d)
      t = unescape(d)
      if (cut && !nul) { if (substr(t, 1, 10) == "system.id=") n++; next }
      if (valid(t)) n++
    }
    END { print n + 0 }' "$1"
}
lan_check "the test's reply check takes the broadcast's healthy replies (38 less malformed and oversize)" \
  test "$(valid_replies "$LAN_DIR/probe-broadcast.txt")" -eq 36

# port_of PROBE_OUTPUT: the source port of that probe.
port_of() { sed -n '1s/.* from=[0-9.]*:\([0-9]*\)$/\1/p' "$1"; }
# delay_ms PORT: milliseconds from the probe of 10.77.0.1:PORT to 10.77.1.9's
# reply to it, by the times of the log.
delay_ms() {
  local rx tx
  rx=$(grep -F "udp-rx from=10.77.0.1:$1 to=10.77.1.9 " "$log" | head -1 | cut -d' ' -f1)
  tx=$(grep -F "udp-tx cam=10.77.1.9 to=10.77.0.1:$1 " "$log" | head -1 | cut -d' ' -f1)
  [ -n "$rx" ] && [ -n "$tx" ] && awk -v a="$rx" -v b="$tx" 'BEGIN { printf "%d\n", (b - a) * 1000 + 0.5 }'
}
out="$LAN_DIR/probe-delay-early.txt"
lan_host "$sim" probe --to 10.77.1.9 --wait 150 >"$out"
lan_check "delay=300: no reply within 150 ms" has_line "$out" 'replies=0'
early_port=$(port_of "$out")
# Three probes 100 ms apart, each from a socket of its own: each one gets
# its own delayed reply while the others wait in the queue.
ports=()
for k in 1 2 3; do
  lan_host_bg "$sim" probe --to 10.77.1.9 --wait 700 >"$LAN_DIR/probe-delay-$k.txt"
  pids[k]=$LAN_LAST_PID
  sleep 0.1
done
for k in 1 2 3; do
  wait "${pids[k]}"
  ports[k]=$(port_of "$LAN_DIR/probe-delay-$k.txt")
  lan_check "delay=300: probe $k of 3 gets one reply within 0.7 s" \
    sh -c "grep -qxF 'replies=1' '$LAN_DIR/probe-delay-$k.txt' && grep -qF 'reply from=10.77.1.9:80 to=10.77.0.1 via=unicast len=39' '$LAN_DIR/probe-delay-$k.txt'"
done
for port in "$early_port" "${ports[@]}"; do
  d=$(delay_ms "$port")
  lan_check "log: the reply to port $port went out ${d:-?} ms after its probe (250..1500)" \
    test "${d:-0}" -ge 250 -a "${d:-0}" -le 1500
done
lan_check "log: the delay is noted when the probe comes" \
  grep -qF "udp-delay cam=10.77.1.9 to=10.77.0.1:$early_port ms=300" "$log"
d=$(awk -v p="udp-rx from=10.77.0.1:" '
  index($0, p) && / to=10\.77\.1\.1 / && !rx { rx = $1 }
  /udp-tx cam=10\.77\.1\.1 to=10\.77\.0\.1:/ && rx && !tx { tx = $1 }
  END { printf "%d\n", (tx - rx) * 1000 + 0.5 }' "$log")
lan_check "log: a camera without delay answers at once (${d} ms)" test "$d" -le 100

# --- Web interface -------------------------------------------------------------

# curl_body URL [curl options...]: the body, then "code=NNN" on a line of its own.
curl_body() {
  local url="$1"
  shift
  lan_host curl -sS -m 5 "$@" "$url" -w '\ncode=%{http_code}\n' 2>&1
}
# raw ADDR SECONDS REQUEST: sends REQUEST (printf escapes) on a new connection
# and prints what comes back within SECONDS; the status is 124 when the camera
# still holds the connection open then, 0 when it closed it.
raw() {
  lan_host timeout 10 bash -c 'exec 3<>"/dev/tcp/$0/80" || exit 99; printf "$2" >&3; timeout "$1" cat <&3' "$1" "$2" "$3"
}

lan_check "parameter with the right password" \
  test "$(curl_body 'http://10.77.1.1/api/param?system.software.revision' -u admin:secret | od -c | tr -s ' ')" = \
  "$(printf 'system.software.revision=1.2.3&200 OK\r\n\ncode=200\n' | od -c | tr -s ' ')"
lan_check "wrong password: 401" grep -q '^code=401$' <(curl_body 'http://10.77.1.1/api/param?system.software.revision' -u admin:wrong)
lan_check "no credentials: 401" grep -q '^code=401$' <(curl_body 'http://10.77.1.1/api/param?system.software.revision')
lan_check "password with a blank" grep -q '^system.software.revision=R1.1&200 OK' \
  <(curl_body 'http://10.78.1.1/api/param?system.software.revision' -u 'admin:other pw')
lan_check "system.mode" grep -q '^system.mode=TK-R353YKP&200 OK' <(curl_body 'http://10.77.1.2/api/param?system.mode' -u admin:secret)
lan_check "revision (lens)" grep -q '^system.software.revision(lens)=L-4&200 OK' \
  <(curl_body 'http://10.77.1.2/api/param?system.software.revision(lens)' -u admin:secret)
lan_check "GetVersion.cgi without credentials" grep -q '^Version:AB.CD.EF' <(curl_body 'http://10.77.1.3/GetVersion.cgi')
lan_check "unknown parameter: 404" grep -q '^code=404$' <(curl_body 'http://10.77.1.1/api/param?no.such' -u admin:secret)
lan_check "camera.focus=op_auto is confirmed" grep -q '^camera.focus=op_auto&200 OK' \
  <(curl_body 'http://10.77.1.1/api/param?camera.focus=op_auto' -u admin:secret)

# The utility's two request forms, byte for byte, and the keep-alive.
b64=$(printf 'admin:secret' | base64)
param_req="GET /api/param?system.software.revision HTTP/1.1\r\nHOST: 10.77.1.1\r\nConnection: Keep-Alive\r\nAuthorization: Basic $b64\r\n\r\n"
raw 10.77.1.1 1.5 "$param_req" >"$LAN_DIR/raw-param.txt"
rc=$?
lan_check "parameter request answered" grep -qF 'system.software.revision=1.2.3&200 OK' "$LAN_DIR/raw-param.txt"
lan_check "keep-alive: the camera holds the connection after the answer" test "$rc" -eq 124
lan_check "log: the parameter request's exact bytes" grep -qF \
  "data=\"GET /api/param?system.software.revision HTTP/1.1\\r\\nHOST: 10.77.1.1\\r\\nConnection: Keep-Alive\\r\\nAuthorization: Basic $b64\\r\\n\\r\\n\"" "$log"
plain_req='GET /GetVersion.cgi HTTP/1.1\r\nHOST: 10.77.1.3\r\nConnection: Keep-Alive\r\n\r\n\r\n'
raw 10.77.1.3 1 "$plain_req" >"$LAN_DIR/raw-plain.txt"
sleep 0.2
lan_check "plain request answered" grep -qF 'Version:AB.CD.EF' "$LAN_DIR/raw-plain.txt"
lan_check "log: the connection's bytes, the plain request with its third CR LF" grep -qE \
  'http-bytes cam=10\.77\.1\.3 conn=[0-9]+ len=75 data="GET /GetVersion\.cgi HTTP/1\.1\\r\\nHOST: 10\.77\.1\.3\\r\\nConnection: Keep-Alive\\r\\n\\r\\n\\r\\n"$' "$log"
lan_host curl -sS -m 5 -u admin:secret -o /dev/null -o /dev/null \
  'http://10.77.1.1/api/param?system.software.revision(net)' 'http://10.77.1.1/api/param?system.mode' 2>/dev/null
sleep 0.2
conn=$(grep -F 'http-req cam=10.77.1.1' "$log" | grep -F 'revision(net)' | sed 's/.* conn=\([0-9]*\) .*/\1/')
lan_check "keep-alive: curl's second request on the same connection" \
  grep -qE "http-req cam=10\.77\.1\.1 conn=$conn .*param\?system\.mode " "$log"

# --- The log's file -------------------------------------------------------------

lan_check "the log holds the credentials as sent, and only its owner may read it (0600)" \
  bash -c '[ "$(stat -c %a "$0")" = 600 ] && grep -qF "Authorization: Basic $(printf admin:secret | base64)" "$0"' "$log"
# A second simulator told to log to PATH refuses before it opens anything;
# with the log refused it would start and end after a second (--max-runtime).
# state PATH: what there is at PATH, and behind it when it is a link.
state() {
  stat -c '%F %U %a %i %s %Y' "$1" 2>&1
  stat -L -c '%F %U %a %i %s %Y' "$1" 2>&1
  [ -f "$1" ] && md5sum <"$1"
}
refused_log() {
  local path="$1" reason="$2" before msg rc
  before=$(state "$path")
  msg=$(timeout 10 ip netns exec "$LAN_CAM_NS" "$sim" run "$scenario" --log "$path" --max-runtime 1 2>&1 >/dev/null)
  rc=$?
  [ "$rc" -eq 1 ] || { echo "status $rc: $msg" >&2; return 1; }
  [ "$msg" = "norva-camsim: cannot write log $path: $reason" ] || { echo "said: $msg" >&2; return 1; }
  [ "$(state "$path")" = "$before" ] || { echo "$path changed" >&2; return 1; }
}
logs="$LAN_DIR/logs"
mkdir -m 700 "$logs"
echo 'earlier secrets' >"$logs/target"
chmod 644 "$logs/target"
ln -s target "$logs/to-file"
ln -s missing "$logs/dangling"
mkdir "$logs/folder"
mkfifo "$logs/fifo"
echo 'not ours' >"$logs/other"
chown 65534:65534 "$logs/other"
# name | why it is refused
while IFS='|' read -r name reason; do
  lan_check "log refused: $name ($reason), left as it was" refused_log "$logs/$name" "$reason"
done <<'CASES'
to-file|it is a symbolic link
dangling|it is a symbolic link
folder|it exists and is not a regular file of this user
fifo|it exists and is not a regular file of this user
other|it exists and is not a regular file of this user
CASES
lan_check "log refused: the link's target keeps its contents and mode" \
  bash -c '[ "$(cat "$0")" = "earlier secrets" ] && [ "$(stat -c %a "$0")" = 644 ]' "$logs/target"
lan_check "log refused: no file made behind the dangling link" test ! -e "$logs/missing"

# --- HTTP faults ---------------------------------------------------------------

curl_rc() { lan_host curl -sS -m "$1" -o /dev/null "${@:2}" 2>/dev/null; echo $?; }
req() { printf 'GET /api/param?system.software.revision HTTP/1.1\\r\\nHOST: %s\\r\\nConnection: Keep-Alive\\r\\nAuthorization: Basic %s\\r\\n\\r\\n' "$1" "$b64"; }

lan_check "refuse: the connection is refused" test "$(curl_rc 3 http://10.77.1.20/)" -eq 7
raw 10.77.1.21 1.5 "$(req 10.77.1.21)" >"$LAN_DIR/raw-silent.txt"
rc=$?
lan_check "silent: nothing comes and the connection stays" test "$rc" -eq 124 -a ! -s "$LAN_DIR/raw-silent.txt"
lan_check "log: the silent camera still logs the request" grep -qF 'http-req cam=10.77.1.21 conn=' "$log"
raw 10.77.1.22 2.5 "$(req 10.77.1.22)" >"$LAN_DIR/raw-trickle.txt"
n=$(wc -c <"$LAN_DIR/raw-trickle.txt")
lan_check "trickle: 1 to 4 bytes in 2.5 s (got $n)" test "$n" -ge 1 -a "$n" -le 4
raw 10.77.1.23 3 "$(req 10.77.1.23)" >"$LAN_DIR/raw-close.txt"
rc=$?
lan_check "close-early: the camera closes" test "$rc" -eq 0
lan_check "close-early: the value comes without its end marker" \
  sh -c "grep -qF 'system.software.revision=R1.23' '$LAN_DIR/raw-close.txt' && ! grep -qF '&200 OK' '$LAN_DIR/raw-close.txt'"
lan_check "500 fault" grep -q '^code=500$' <(curl_body 'http://10.77.1.24/api/param?system.software.revision' -u admin:secret)
lan_check "401 fault despite the right password" grep -q '^code=401$' \
  <(curl_body 'http://10.77.1.27/api/param?system.software.revision' -u admin:secret)
raw 10.77.1.25 1 "$(req 10.77.1.25)" >"$LAN_DIR/raw-long.txt"
marker_at=$(grep -boF '&200 OK' "$LAN_DIR/raw-long.txt" | head -1 | cut -d: -f1)
lan_check "long: the value's end marker lies beyond byte 2000 (at ${marker_at:-none})" \
  test "${marker_at:-0}" -gt 2000
lan_check "long: nothing in it says 401 or 500" sh -c "! grep -qE '401|500' '$LAN_DIR/raw-long.txt'"
lan_check "value401: the value holds 401 and the marker follows" grep -q '^system.software.revision=R1.26-401&200 OK' \
  <(curl_body 'http://10.77.1.26/api/param?system.software.revision' -u admin:secret)
# nosyn: the SYN goes unanswered, so curl's own connect time-out ends it (28).
# A refused connection gives 7; one the kernel set up would leave curl
# waiting for an answer (no -m here) until timeout ends it (124).
rc=$(lan_host timeout 8 curl -sS --connect-timeout 2 -o /dev/null http://10.77.1.28/ 2>/dev/null; echo $?)
lan_check "nosyn: the connection attempt times out (curl status $rc, 28 wanted)" test "$rc" -eq 28
lan_check "log: nosyn is noted on the camera line" grep -qE '^[0-9.]+ camera 10\.77\.1\.28 if=cam0 .* http=nosyn$' "$log"
lan_check "log: the nosyn camera accepted nothing, not even its own queue fillers" \
  lacks "$log" 'http-accept cam=10.77.1.28 '
out="$LAN_DIR/probe-nosyn.txt"
lan_host "$sim" probe --to 10.77.1.28 --wait 500 >"$out"
lan_check "nosyn: the camera still answers a probe to its address, from it" has_line "$out" \
  'reply from=10.77.1.28:80 to=10.77.0.1 via=unicast len=40 data="system.id=TK-S10(10.77.1.28/16)&200 OK\r\n"'
lan_check "nosyn: ... with one reply" has_line "$out" 'replies=1'

lan_check "the simulator ends cleanly on SIGTERM" lan_stop_camsim
lan_check "... and says so" grep -qE 'stop signal=15' "$log"

# --- Many cameras --------------------------------------------------------------

scenario="$LAN_DIR/many.txt"
echo 'range TK-S10,TK-G6,TK-R353N 10.77.1.1/16 300 password=pw reply=both' >"$scenario"
# The next start logs to the same path.  The earlier log, made readable by
# all and kept by a second name (as a reader that holds it open would), must
# not get the new run's lines: the new log is a new file of mode 0600.
chmod 644 "$log"
ln "$log" "$LAN_DIR/earlier.log"
earlier=$(md5sum <"$LAN_DIR/earlier.log")
lan_start_camsim "$scenario"
lan_check "a log of an earlier run is replaced by a new file of mode 0600" \
  bash -c '[ "$(stat -c %a "$0")" = 600 ] && [ "$(stat -c %i "$0")" != "$(stat -c %i "$1")" ] && grep -q "ready cameras=300" "$0"' \
  "$log" "$LAN_DIR/earlier.log"
lan_check "... and the earlier log's file gets nothing of the new run" \
  test "$(md5sum <"$LAN_DIR/earlier.log")" = "$earlier"
out="$LAN_DIR/probe-many.txt"
lan_host "$sim" probe --broadcast --listen-group 10.77.0.1 --wait 1500 >"$out"
lan_check "300 cameras answer one broadcast probe by unicast" test "$(grep -c 'via=unicast' "$out")" -eq 300
lan_check "... and to the group" test "$(grep -c 'via=group' "$out")" -eq 300
lan_check "the 300th camera is 10.77.2.46 (host parts .0 and .255 skipped)" grep -qF \
  'reply from=10.77.2.46:80 to=10.77.0.1 via=unicast len=42 data="system.id=TK-R353N(10.77.2.46/16)&200 OK\r\n"' "$out"
lan_check "the 300th camera's web interface" grep -q '^system.software.revision(net)=N2.46&200 OK' \
  <(curl_body 'http://10.77.2.46/api/param?system.software.revision(net)' -u admin:pw)
lan_check "300 cameras: the simulator ends cleanly" lan_stop_camsim

# --- Flood -----------------------------------------------------------------------

# One silent camera: any valid reply that comes can only be from the flood.
scenario="$LAN_DIR/flood.txt"
echo 'camera TK-S10 10.77.1.1/16 reply=none' >"$scenario"
lan_check "--flood-ms without --flood is refused" \
  bash -c '"$0" run "$1" --flood-ms 100 2>&1 | grep -qF "need --flood RATE"' "$sim" "$scenario"
lan_check "--flood 0 is refused" bash -c '"$0" run "$1" --flood 0 2>&1 | grep -qF "must be 1..500000"' "$sim" "$scenario"
lan_start_camsim "$scenario" --flood 50000 --flood-ms 1000
out="$LAN_DIR/probe-flood.txt"
lan_host_bg "$sim" probe --to 10.77.1.1 --wait 1400 >"$out"
flood_pid=$LAN_LAST_PID
sleep 0.4
lan_host "$sim" probe --to 10.77.1.1 --wait 100 >"$LAN_DIR/probe-flood-during.txt"
wait "$flood_pid"
lan_wait_for "$log" '^[0-9.]+ flood-end ' 3
port=$(port_of "$out")
got=$(sed -n 's/^replies=//p' "$out")
lan_check "flood: started for the first probe, to its sender at ports 80 and $port" \
  grep -qE "^[0-9.]+ flood-start to=10\.77\.0\.1 ports=80,$port rate=50000 " "$log"
lan_check "flood: a probe during the flood starts no second one" test "$(grep -c ' flood-start ' "$log")" -eq 1
lan_check "flood: ... and gets nothing (the flood goes to the first prober)" \
  has_line "$LAN_DIR/probe-flood-during.txt" 'replies=0'
lan_check "flood: many datagrams reach the prober's port (got ${got:-0}, about 25000 sent there)" \
  test "${got:-0}" -ge 5000
lan_check "flood: none of them a valid reply" test "$(valid_replies "$out")" -eq 0
lan_check "flood: probes among them" grep -qF 'len=11 data="system.id\r\n"' "$out"
lan_check "flood: nearly right replies among them (no CR, prefix 33, address of 16, text behind)" sh -c "
  grep -qE 'data=\"system\.id=[^\"]*&200 OK\\\\n\"\$' '$out' &&
  grep -qE 'data=\"system\.id=[^\"]*/33\)&200 OK' '$out' &&
  grep -qE 'data=\"system\.id=[^\"(]*\(10\.77\.250\.[0-9]{6}/16\)&' '$out' &&
  grep -qE 'data=\"system\.id=[^\"]*&200 OK\\\\r\\\\n[^\"]' '$out'"
lan_check "flood: random bytes among them, some over 1024 bytes" \
  sh -c "grep -q 'len=1[01][0-9][0-9] ' '$out' && grep -vqE '^(probe|replies=)|data=\"system\.id' '$out'"
end=$(grep -E '^[0-9.]+ flood-end ' "$log" | head -1)
sent=$(echo "$end" | sed -n 's/.* sent=\([0-9]*\) .*/\1/p')
ms=$(echo "$end" | sed -n 's/.* ms=\([0-9]*\).*/\1/p')
lan_check "flood: ends by itself ($end)" test -n "$end" -a "${ms:-99999}" -le 3000
lan_check "flood: bounded, at most 50000 datagrams (sent ${sent:-?})" test "${sent:-0}" -ge 10000 -a "${sent:-99999999}" -le 50000
lan_check "flood: datagrams stop coming once it has ended" \
  sh -c "[ \"\$(ip netns exec '$LAN_HOST_NS' '$sim' probe --bind 10.77.0.1:$port --to 127.0.0.1 --wait 300 2>/dev/null | tail -1)\" = replies=0 ]"
lan_host "$sim" probe --to 10.77.1.1 --wait 200 >/dev/null
lan_check "flood: a probe after the end starts a new one" test "$(grep -c ' flood-start ' "$log")" -eq 2
lan_check "flood: SIGTERM ends the simulator in the middle of a flood" lan_stop_camsim
lan_check "... the flood thread first, cut short" \
  sh -c "grep -E ' flood-end | exit\$' '$log' | tail -2 | tr '\n' ' ' | grep -qE 'flood-end sent=[0-9]+ errors=0 ms=[0-9]+ stopped [0-9.]+ exit'"
lan_result
