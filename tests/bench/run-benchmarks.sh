#!/usr/bin/env bash
# Prints the utility's figures side by side in one run; asserts nothing.
#   tests/bench/run-benchmarks.sh BUILD_DIR [RUNS]      (needs root for the test LAN)
# Every packet stays inside the two network namespaces the test LAN creates.
set -uo pipefail
NORVA_BUILD_DIR="$(cd "${1:-build}" && pwd)"
export NORVA_BUILD_DIR
RUNS="${2:-10}"
. "$(dirname "$0")/../lan/lib.sh"
GUI="$NORVA_BUILD_DIR/tests/gui_driver"
CLI="$NORVA_BUILD_DIR/tools/search-cli/norva-search-cli"

# median and worst of the numbers on standard input
stats() { sort -n | awk '{v[NR]=$1} END {if (NR==0) {print "-"; exit}; m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "median %.0f, worst %.0f (n=%d)", m, v[NR], NR}'; }
values() { awk -F'\t' -v k="$2" '$1 == k { print $2 }' "$1"; }
row() { printf '%-58s %s\n' "$1" "$2"; }

echo "== List refresh through the real dialog's window calls (255 rows)"
"$NORVA_BUILD_DIR/tests/bench/bench_refresh" --benchmark_format=console 2>/dev/null | grep -E '^BM_'
echo

lan_setup
echo "== Search (protocol floor: three waits of just over 1000 ms, about 3030 ms)"
out="$LAN_DIR/none.out"
lan_host "$GUI" --repeat "$RUNS" --quiet >"$out" 2>/dev/null
row "click to Idle, no camera, real dialog [ms]" "$(values "$out" elapsed_ms | stats)"
lan_host "$CLI" --repeat "$RUNS" --quiet >"$out.cli" 2>/dev/null
row "worker CPU time, no camera [ms]" "$(values "$out.cli" worker_cpu_ms | stats)"

scenario="$LAN_DIR/255.txt"
echo "range TK-S10,TK-G6,TK-R353N,TK-P97 10.77.10.1/16 255" >"$scenario"
lan_start_camsim "$scenario"
out="$LAN_DIR/255.out"
lan_host "$GUI" --repeat "$RUNS" --quiet >"$out" 2>/dev/null
row "click to Idle, 255 cameras, real dialog [ms] (1)" "$(values "$out" elapsed_ms | stats)"
row "cameras missed of 255, per run" "$(values "$out" rows | awk '{printf "%d ", 255-$1}')"
row "memory of the program after the searches (max RSS) [KiB]" "$(values "$out" max_rss_kb | tail -1)"
lan_host "$CLI" --repeat "$RUNS" --quiet >"$out.cli" 2>/dev/null
row "worker CPU time, 255 cameras [ms]" "$(values "$out.cli" worker_cpu_ms | stats)"
row "cameras missed of 255, command-line search, per run" "$(values "$out.cli" rows | awk '{printf "%d ", 255-$1}')"
echo "   (1) with 255 cameras, the first repeated reply after the 255th meets the full"
echo "       table: the list-full message ends the search early, as designed."
lan_stop_camsim
echo

echo "== A LAN that floods"
# Every receive queue held to 212,992 bytes, a stock system's net.core.rmem_max
# and so what a program with the capability but without CAP_NET_ADMIN gets.
scenario="$LAN_DIR/255q.txt"
echo "range TK-S10,TK-G6,TK-R353N,TK-P97 10.77.10.1/16 255 reply=both" >"$scenario"
lan_start_camsim "$scenario"
out="$LAN_DIR/255q.out"
lan_host "$CLI" --repeat "$RUNS" --quiet --receive-queue 212992 >"$out" 2>/dev/null
row "cameras missed of 255, receive queues of 212,992 bytes, per run" "$(values "$out" rows | awk '{printf "%d ", 255-$1}')"
lan_stop_camsim
# 20 cameras that answer 200 ms after each probe, behind about 120,000 junk
# datagrams a second at port 80 and at the probe's source port.
scenario="$LAN_DIR/flood.txt"
echo "range TK-S10,TK-G6,TK-R353N,TK-P97 10.77.11.1/16 20 delay=200" >"$scenario"
found=""
flood=""
for _ in $(seq 1 "$(( RUNS < 5 ? RUNS : 5 ))"); do
  lan_start_camsim "$scenario" --flood 120000 --flood-ms 5000
  out="$LAN_DIR/flood.out"
  lan_host "$GUI" --quiet >"$out" 2>/dev/null
  found="$found$(values "$out" rows) "
  lan_stop_camsim
  flood="$flood$(grep -o 'flood-end sent=[0-9]* errors=[0-9]* ms=[0-9]*' "$LAN_CAMSIM_LOG" | head -1 | awk -F'[= ]' '{ if ($7 > 0) printf "%d/s ", $3 * 1000 / $7 }')"
done
row "cameras found of 20 under the flood, real dialog, per run" "$found"
row "junk sent by the simulator, per run" "$flood"
echo

echo "== Firmware versions (password typed; cameras close nothing, the marker ends each read)"
for pair in "TK-S10:1" "TK-R353N:5"; do
  model=${pair%%:*}; per=${pair##*:}
  scenario="$LAN_DIR/v-$model.txt"
  printf 'defaults password=secret\nrange %s 10.77.20.1/16 255\n' "$model" >"$scenario"
  lan_start_camsim "$scenario"
  out="$LAN_DIR/v-$model.out"
  NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" --quiet >"$out" 2>/dev/null
  lan_host "$GUI" --quiet >"$out.nopw" 2>/dev/null
  total=$(values "$out" elapsed_ms); base=$(values "$out.nopw" elapsed_ms)
  row "version collection, 255 x $model ($per exchange(s) each) [ms]" "$((total - base)) (search $base, total $total)"
  ex=$((255 * per))
  ours_us=$(( (total - base) * 1000 / ex ))
  # The same requests made by curl, one process, one connection per request.
  creds=$(printf 'admin:secret' | base64)
  cfg="$LAN_DIR/curl-$model.cfg"
  : >"$cfg"
  for a in $("$LAN_CAMSIM" addresses "$scenario"); do
    for p in $(if [ "$per" -eq 1 ]; then echo system.software.revision; else echo 'system.software.revision(net)' 'system.software.revision(sys)' 'system.software.revision(cam)' 'system.software.revision(lens)' system.mode; fi); do
      printf 'url = "http://%s/api/param?%s"\noutput = /dev/null\nnext\n' "$a" "$p" >>"$cfg"
    done
  done
  start=$(date +%s%N)
  lan_host curl -s -H "Authorization: Basic $creds" -H 'Connection: close' --config "$cfg" >/dev/null 2>&1
  curl_us=$(( ($(date +%s%N) - start) / 1000 / ex ))
  row "time per exchange, ours vs curl, same requests [us]" "$ours_us vs $curl_us (ratio $(awk -v a="$ours_us" -v b="$curl_us" 'BEGIN{printf "%.2f", (b>0)?a/b:0}'))"
  lan_stop_camsim
done
echo

echo "== The most one silent camera can cost a search"
for model in TK-S10 TK-R353N; do
  scenario="$LAN_DIR/silent-$model.txt"
  printf 'defaults password=secret\ncamera %s 10.77.30.1/16 http=silent\n' "$model" >"$scenario"
  lan_start_camsim "$scenario"
  out="$LAN_DIR/silent-$model.out"
  NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" --quiet >"$out" 2>/dev/null
  lan_host "$GUI" --quiet >"$out.nopw" 2>/dev/null
  row "silent $model (accepts, never answers) [ms]" "$(( $(values "$out" elapsed_ms) - $(values "$out.nopw" elapsed_ms) ))"
  lan_stop_camsim
done
scenario="$LAN_DIR/gone.txt"
# A camera whose web port never answers a connection attempt (its accept
# queue is full): the attempt ends at the connect time-out.
printf 'defaults password=secret\ncamera TK-S10 10.77.31.1/16 http=nosyn\n' >"$scenario"
lan_start_camsim "$scenario"
out="$LAN_DIR/gone.out"
NORVA_ADMIN_PASSWORD=secret lan_host "$GUI" --quiet >"$out" 2>/dev/null
lan_host "$GUI" --quiet >"$out.nopw" 2>/dev/null
row "camera that never answers a connection attempt [ms]" "$(( $(values "$out" elapsed_ms) - $(values "$out.nopw" elapsed_ms) )) ($(grep -o 'WSAE[A-Z]*' "$out" | head -1))"
lan_stop_camsim
echo

echo "== norva-discover: version collection behind a slow link, --jobs 1 (the window's pace), 16, 64, 255"
DISCOVER="$NORVA_BUILD_DIR/norva-discover/norva-discover"
# A link with 20 ms each way: netem on both ends of the veth pair where the
# kernel has it.  Where it has not, each simulated camera answers every
# HTTP request 80 ms late (the two round trips of 40 ms an exchange costs:
# the connection and the request) and the probe 40 ms late.
link="netem, 20 ms each way"
slow_options=""
if ! lan_host tc qdisc add dev norva0 root netem delay 20ms 2>/dev/null ||
   ! lan_cam tc qdisc add dev cam0 root netem delay 20ms 2>/dev/null; then
  lan_host tc qdisc del dev norva0 root 2>/dev/null
  link="no netem here: camsim http-delay=80 delay=40"
  slow_options="http-delay=80 delay=40"
fi
echo "   link: $link"
(umask 077 && printf 'secret\n' >"$LAN_DIR/discover.pw")
# The last "version queries" and "this run" figures of an --explain run.
explained() { sed -nE "s/.*$2.*/\\1/p" "$1" | tail -1; }
for pair in "TK-S10:1" "TK-R353N:5"; do
  model=${pair%%:*}; per=${pair##*:}
  scenario="$LAN_DIR/d-$model.txt"
  printf 'defaults password=secret %s\nrange %s 10.77.20.1/16 255\n' "$slow_options" "$model" >"$scenario"
  lan_start_camsim "$scenario"
  one=""
  for jobs in 1 16 64 255; do
    err="$LAN_DIR/d-$model-$jobs.err"
    lan_host "$DISCOVER" --password-file "$LAN_DIR/discover.pw" --jobs "$jobs" --explain >"$LAN_DIR/d-$model-$jobs.out" 2>"$err"
    ms=$(explained "$err" 'version queries: .* ([0-9]+) ms')
    asked=$(explained "$err" 'version queries: ([0-9]+) camera')
    cpu=$(explained "$err" 'this run: ([0-9]+) ms of processor time')
    rss=$(explained "$err" 'peak memory ([0-9]+) KiB')
    if [ "$jobs" -eq 1 ]; then
      one=$ms
      ratio="the window's pace"
    else
      ratio="$(awk -v a="$one" -v b="$ms" 'BEGIN{printf "%.1f", (b>0)?a/b:0}') times faster"
    fi
    row "255 x $model ($per exchange(s) each), --jobs $jobs [ms]" \
      "$ms ($ratio; cameras asked $asked; CPU $cpu ms; peak memory $((rss / 1024)) MiB)"
  done
  row "   one camera's own exchanges over this link (the floor) [ms]" "about $((per * 80))"
  lan_stop_camsim
done
if [ -z "$slow_options" ]; then
  lan_host tc qdisc del dev norva0 root
  lan_cam tc qdisc del dev cam0 root
fi
echo

echo "== Time per HTTP exchange against nginx and lighttpd, ours vs curl, in one run"
# Real web servers as the cameras' web interfaces (tests/lan/real_servers.sh),
# keeping every connection open; per server 20 cameras asked with the
# parameter request (credentials, a Content-Length answer) and 20 with the
# plain request for GetVersion.cgi.  Ours: norva-discover --jobs 1 (the
# window's pace), timed on the wire from its SYN to its FIN; curl: one
# process per request, the same request headers (no User-Agent, no Accept;
# without the plain request's third CR LF), its time_total (connect to
# last byte read, the close not included).
. "$LAN_SRC_DIR/tests/lan/real_servers.sh"
rs_require
declare -A real_net=([nginx]=10.77.50 [lighttpd]=10.77.60)
real_per=20
real_runs=$(( RUNS < 3 ? RUNS : 3 ))
for server in nginx lighttpd; do
  for i in $(seq 1 "$real_per"); do
    rs_camera "$server" TK-S10 "${real_net[$server]}.$i" secret param system.software.revision=2.10.3
    rs_camera "$server" TK-P97 "${real_net[$server]}.$((100 + i))" secret version 03.12.7
  done
done
lan_start_camsim "$RS_SCENARIO"
rs_start
(umask 077 && printf 'secret\n' >"$LAN_DIR/real.pw")
rs_capture_start bench
for _ in $(seq 1 "$real_runs"); do
  lan_host "$DISCOVER" --password-file "$LAN_DIR/real.pw" --jobs 1 >/dev/null 2>&1
done
rs_capture_stop
rs_connections >"$LAN_DIR/real.conns"
creds=$(printf 'admin:secret' | base64)
for server in nginx lighttpd; do
  net=${real_net[$server]}
  for _ in $(seq 1 "$real_runs"); do
    for i in $(seq 1 "$real_per"); do
      a="$net.$i"
      lan_host curl -s -o /dev/null -w '%{time_total}\n' -H 'User-Agent:' -H 'Accept:' -H "HOST: $a" \
        -H 'Connection: Keep-Alive' -H "Authorization: Basic $creds" "http://$a/api/param?system.software.revision"
    done >>"$LAN_DIR/curl-$server-param.s"
    for i in $(seq 1 "$real_per"); do
      a="$net.$((100 + i))"
      lan_host curl -s -o /dev/null -w '%{time_total}\n' -H 'User-Agent:' -H 'Accept:' -H "HOST: $a" \
        -H 'Connection: Keep-Alive' "http://$a/GetVersion.cgi"
    done >>"$LAN_DIR/curl-$server-plain.s"
  done
  for form in param plain; do
    if [ "$form" = param ]; then first=1; what="/api/param with credentials"; else first=101; what="GetVersion.cgi, plain"; fi
    # Ours, per connection to these cameras: SYN to FIN, and the server's last byte to FIN.
    mine() {
      awk -F'\t' -v net="$net." -v lo="$first" -v hi="$((first + real_per - 1))" -v col="$1" '
        index($1, net) == 1 { n = substr($1, length(net) + 1) + 0; if (n >= lo && n <= hi && $col != "-") print $col * 1000 }' \
        "$LAN_DIR/real.conns"
    }
    row "$server, $what, ours [us]" "$(mine 4 | stats)"
    row "$server, $what, curl [us]" "$(awk '{print $1 * 1000000}' "$LAN_DIR/curl-$server-$form.s" | stats)"
    row "   ours, the server's last byte to our close [us]" "$(mine 5 | stats)"
  done
done
rs_stop
lan_stop_camsim
