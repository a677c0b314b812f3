# shellcheck shell=bash
# Real web servers, nginx and lighttpd, as the cameras' web interfaces in the
# test LAN's camera namespace, and a capture of the cameras' TCP traffic that
# tells when each exchange ended.  Source it after lib.sh:
#
#   lan_setup
#   . "$LAN_SRC_DIR/tests/lan/real_servers.sh"
#   rs_camera nginx    TK-S10 10.77.50.1 secret param system.software.revision=2.10.3
#   rs_camera lighttpd TK-P97 10.77.60.3 ''     version 03.12.7
#   lan_start_camsim "$RS_SCENARIO"    # answers the search; http=refuse leaves TCP port 80 free
#   rs_start                           # writes the configurations, starts the servers
#   rs_capture_start NAME; ...; rs_capture_stop
#   rs_connections                     # one line per TCP connection seen
#
# rs_camera SERVER MODEL ADDRESS PASSWORD KIND [ARG...] declares a camera:
# norva-camsim answers the search for it (MODEL, ADDRESS/16) and SERVER
# (nginx or lighttpd) serves its web interface on ADDRESS:80, asking Basic
# credentials of admin with PASSWORD for /api/param.  What KIND answers:
#
#   param NAME=VALUE...   GET /api/param?NAME: "NAME=VALUE&200 OK\r\n" with a
#                         Content-Length; another NAME 404
#   version TEXT          GET /GetVersion.cgi (no credentials asked):
#                         "Product:NORVA\r\nVersion:TEXT\r\n" with a Content-Length
#   param-pieces PIECE... GET /api/param?...: the body in pieces RS_PIECE_GAP
#                         seconds apart, without a length, so in the chunked
#                         transfer coding, a chunk a piece; \r and \n in a
#                         piece stand for CR and LF (no " $ ' or \ otherwise)
#   version-pieces PIECE... the same for GET /GetVersion.cgi
#   missing               404 once the credentials are accepted
#   redirect              302 to /login.html once the credentials are accepted
#
# Wrong or missing credentials get 401 from the server itself.  Both servers
# keep every connection open after an answer (for a minute), as cameras do,
# so an exchange ends only where its client sees the answer's end; only
# lighttpd closes it after a 401.  They run
# in the foreground with every file (configuration, logs, pid, temporary
# folders) under $LAN_DIR/web, and are ended by their pid at teardown.

# nginx and lighttpd live in /usr/sbin, which not every PATH holds.
PATH="$PATH:/usr/sbin:/sbin"
RS_DIR="$LAN_DIR/web"
RS_SCENARIO="$RS_DIR/scenario.txt"
RS_PIECE_GAP="${RS_PIECE_GAP:-0.05}"
RS_NGINX_ECHO=/usr/lib/nginx/modules/ngx_http_echo_module.so
RS_PIDS=()
RS_CAPTURE_PID=""
RS_CAPTURE=""
mkdir -p "$RS_DIR"
: >"$RS_SCENARIO"
: >"$RS_DIR/nginx.servers"
: >"$RS_DIR/lighttpd.servers"
: >"$RS_DIR/addresses"

# Fails with one line naming what is missing: `make test` installs them
# (tools/install-deps.sh --with-tests), so a missing one is a fault here.
rs_require() {
  local missing=() tool
  for tool in nginx lighttpd openssl tcpdump python3; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  [ -f "$RS_NGINX_ECHO" ] || missing+=("nginx's echo module ($RS_NGINX_ECHO, libnginx-mod-http-echo)")
  if [ ${#missing[@]} -gt 0 ]; then
    lan_log "missing: ${missing[*]} (tools/install-deps.sh --with-tests installs them)"
    exit 1
  fi
}

rs_camera() {
  local server="$1" model="$2" addr="$3" password="$4" kind="$5"
  shift 5
  local root="$RS_DIR/$server/$addr"
  mkdir -p "$root/p"
  printf 'camera %s %s/16 http=refuse\n' "$model" "$addr" >>"$RS_SCENARIO"
  printf '%s %s\n' "$server" "$addr" >>"$RS_DIR/addresses"
  printf 'admin:%s\n' "$(openssl passwd -apr1 "$password")" >"$root.htpasswd"
  local arg
  case "$kind" in
    param)
      for arg in "$@"; do printf '%s&200 OK\r\n' "$arg" >"$root/p/${arg%%=*}"; done ;;
    version)
      printf 'Product:NORVA\r\nVersion:%s\r\n' "$1" >"$root/GetVersion.cgi" ;;
    param-pieces | version-pieces | missing | redirect) ;;
    *) lan_log "rs_camera: unknown kind $kind"; exit 1 ;;
  esac
  "rs_${server}_camera" "$addr" "$root" "$kind" "$@"
}

# --- nginx ----------------------------------------------------------------------
# A server block a camera.  The answers come from the content phase (static
# files, the echo module), which runs after auth_basic has accepted the
# credentials; a `return` would answer before it.
rs_nginx_camera() {
  local addr="$1" root="$2" kind="$3" piece first=1
  shift 3
  {
    printf 'server {\n  listen %s:80;\n  root %s;\n' "$addr" "$root"
    printf '  auth_basic "camera";\n  auth_basic_user_file %s.htpasswd;\n' "$root"
    case "$kind" in
      param | missing) printf '  location = /api/param { try_files /p/$args =404; }\n' ;;
      redirect)
        printf '  location = /api/param { try_files /p/$args =404; error_page 404 http://%s/login.html; }\n' "$addr" ;;
      version) printf '  location = /GetVersion.cgi { auth_basic off; }\n' ;;
      param-pieces | version-pieces)
        if [ "$kind" = param-pieces ]; then
          printf '  location = /api/param {\n'
        else
          printf '  location = /GetVersion.cgi {\n    auth_basic off;\n'
        fi
        for piece in "$@"; do
          [ "$first" -eq 1 ] || printf '    echo_sleep %s;\n' "$RS_PIECE_GAP"
          printf '    echo -n "%s";\n    echo_flush;\n' "$piece"
          first=0
        done
        printf '  }\n' ;;
    esac
    printf '}\n'
  } >>"$RS_DIR/nginx.servers"
}

rs_nginx_config() {
  local d="$RS_DIR/nginx"
  mkdir -p "$d/tmp"
  cat <<EOF
load_module $RS_NGINX_ECHO;
daemon off;
master_process on;
worker_processes 1;
user root;
pid $d/nginx.pid;
error_log $d/error.log info;
events { worker_connections 512; }
http {
  client_body_temp_path $d/tmp/body;
  proxy_temp_path $d/tmp/proxy;
  fastcgi_temp_path $d/tmp/fastcgi;
  uwsgi_temp_path $d/tmp/uwsgi;
  scgi_temp_path $d/tmp/scgi;
  default_type text/plain;
  keepalive_timeout 60s;
  keepalive_requests 1000;
  log_format camera '\$server_addr \$status "\$request"';
  access_log $d/access.log camera;
$(cat "$RS_DIR/nginx.servers")
}
EOF
}

# --- lighttpd -------------------------------------------------------------------
# A socket block a camera.  /api/param?NAME is rewritten to /p/NAME, where
# mod_auth asks the credentials before mod_redirect, mod_cgi or the static
# files answer.  A piece-wise answer comes from a shell script through
# mod_cgi, streamed as it is written.
rs_lighttpd_camera() {
  local addr="$1" root="$2" kind="$3" piece first=1
  shift 3
  {
    printf '$SERVER["socket"] == "%s:80" {\n' "$addr"
    printf '  server.document-root = "%s"\n' "$root"
    printf '  auth.backend.htpasswd.userfile = "%s.htpasswd"\n' "$root"
    case "$kind" in
      redirect)
        printf '  url.redirect = ("^/p/" => "http://%s/login.html")\n  url.redirect-code = 302\n' "$addr" ;;
      param-pieces) printf '  url.rewrite-once = ("^/api/param\\?" => "/p/pieces.sh")\n' ;;
      version-pieces) printf '  url.rewrite-once = ("^/GetVersion\\.cgi$" => "/pieces.sh")\n' ;;
    esac
    printf '}\n'
  } >>"$RS_DIR/lighttpd.servers"
  case "$kind" in
    param-pieces | version-pieces)
      local script="$root/pieces.sh"
      [ "$kind" = version-pieces ] || script="$root/p/pieces.sh"
      {
        printf "printf 'Content-Type: text/plain\\\\r\\\\n\\\\r\\\\n'\n"
        for piece in "$@"; do
          [ "$first" -eq 1 ] || printf 'sleep %s\n' "$RS_PIECE_GAP"
          printf "printf '%%b' '%s'\n" "$piece"
          first=0
        done
      } >"$script" ;;
  esac
}

rs_lighttpd_config() {
  local d="$RS_DIR/lighttpd"
  mkdir -p "$d/tmp" "$d/empty"
  cat <<EOF
server.modules = ("mod_rewrite", "mod_auth", "mod_authn_file", "mod_redirect", "mod_cgi", "mod_accesslog")
# Every camera has a socket block of its own; the global socket is the
# camera namespace's loopback, where nothing is asked.
server.bind = "127.0.0.1"
server.port = 80
server.document-root = "$d/empty"
server.errorlog = "$d/error.log"
server.upload-dirs = ("$d/tmp")
server.max-keep-alive-idle = 60
server.max-keep-alive-requests = 1000
server.stream-response-body = 2
mimetype.assign = ("" => "text/plain")
url.rewrite-once = ("^/api/param\\?(.*)\$" => "/p/\$1")
auth.backend = "htpasswd"
# lighttpd holds a 401 for wrong credentials about a second and then closes
# the connection; a camera answers it at once and keeps the connection.
server.feature-flags = ("auth.delay-invalid-creds" => "disable")
auth.require = ("/p/" => ("method" => "basic", "realm" => "camera", "require" => "valid-user"))
cgi.assign = (".sh" => "/bin/sh")
accesslog.filename = "$d/access.log"
accesslog.format = "%A %>s \"%r\""
$(cat "$RS_DIR/lighttpd.servers")
EOF
}

# --- Starting and ending them -----------------------------------------------------
# Starts each server that has a camera, in the camera namespace, and waits
# until every camera address listens on TCP port 80.
rs_start() {
  rs_require
  local server
  for server in nginx lighttpd; do
    [ -s "$RS_DIR/$server.servers" ] || continue
    "rs_${server}_config" >"$RS_DIR/$server.conf"
    case "$server" in
      nginx)
        lan_cam nginx -t -q -c "$RS_DIR/nginx.conf" -p "$RS_DIR/nginx" >"$RS_DIR/nginx.out" 2>&1 ||
          { lan_log "nginx refuses its configuration:"; cat "$RS_DIR/nginx.out" >&2; exit 1; }
        ip netns exec "$LAN_CAM_NS" nginx -c "$RS_DIR/nginx.conf" -p "$RS_DIR/nginx" >>"$RS_DIR/nginx.out" 2>&1 & ;;
      lighttpd)
        lan_cam lighttpd -tt -f "$RS_DIR/lighttpd.conf" >"$RS_DIR/lighttpd.out" 2>&1 ||
          { lan_log "lighttpd refuses its configuration:"; cat "$RS_DIR/lighttpd.out" >&2; exit 1; }
        ip netns exec "$LAN_CAM_NS" lighttpd -D -f "$RS_DIR/lighttpd.conf" >>"$RS_DIR/lighttpd.out" 2>&1 & ;;
    esac
    RS_PIDS+=("$!")
    LAN_PIDS+=("$!")
  done
  local listening
  for _ in $(seq 1 100); do
    listening=$(lan_cam ss -Hltn 'sport = :80' | awk '{print $4}')
    if ! awk '{print $2 ":80"}' "$RS_DIR/addresses" | grep -vxF -f <(printf '%s\n' "$listening") -q; then
      return 0
    fi
    sleep 0.1
  done
  lan_log "the web servers do not listen on every camera address after 10 s:"
  cat "$RS_DIR"/*.out "$RS_DIR"/*/error.log >&2 2>/dev/null
  exit 1
}

# Ends the servers (by their pid) and forgets their cameras.
rs_stop() {
  local pid
  for pid in "${RS_PIDS[@]}"; do lan_end_pid "$pid"; done
  RS_PIDS=()
  : >"$RS_SCENARIO"
  : >"$RS_DIR/nginx.servers"
  : >"$RS_DIR/lighttpd.servers"
  : >"$RS_DIR/addresses"
}

# The addresses of SERVER's cameras, one a line.
rs_addresses() { awk -v s="$1" '$1 == s {print $2}' "$RS_DIR/addresses"; }

# --- When each exchange ended ---------------------------------------------------
# tcpdump on the cameras' side of the link records every segment to and
# from port 80, so each connection's moments can be read afterwards: the
# client's SYN, the server's last byte, and who closed first and when.
# rs_capture_start NAME: the capture goes to $RS_DIR/NAME.pcap.
rs_capture_start() {
  RS_CAPTURE="$RS_DIR/$1.pcap"
  rm -f "$RS_CAPTURE" "$RS_DIR/capture.err"
  ip netns exec "$LAN_CAM_NS" tcpdump -i cam0 -n --immediate-mode -U -Z root -w "$RS_CAPTURE" 'tcp port 80' \
    2>"$RS_DIR/capture.err" &
  RS_CAPTURE_PID=$!
  LAN_PIDS+=("$RS_CAPTURE_PID")
  lan_wait_for "$RS_DIR/capture.err" 'listening on' 10 ||
    { lan_log "tcpdump did not start:"; cat "$RS_DIR/capture.err" >&2; exit 1; }
}

rs_capture_stop() {
  # Segments already on the wire reach the capture (in immediate mode, each
  # as it comes) within milliseconds.
  sleep 0.2
  lan_end_pid "$RS_CAPTURE_PID"
  RS_CAPTURE_PID=""
}

# One line per TCP connection of the last capture, tab-separated:
#   SERVER-ADDRESS CLIENT-PORT CLOSED-BY OPEN-MS GAP-MS REQUEST-BYTES ANSWER-BYTES STATUS
# CLOSED-BY is "client" when the client's FIN or RST came first, "server"
# when the server's did, "open" when neither came; OPEN-MS runs from the
# client's SYN to the client's FIN (or RST); GAP-MS from the server's last
# byte to the client's FIN (or RST), the time the client took to see that
# the answer was complete; STATUS the code of the answer's status line.
rs_connections() {
  lan_cam tcpdump -r "$RS_CAPTURE" -n -tt 2>/dev/null | python3 -c '
import re, sys
seg = re.compile(r"^(\d+\.\d+) IP (\d+\.\d+\.\d+\.\d+)\.(\d+) > (\d+\.\d+\.\d+\.\d+)\.(\d+): Flags \[([^\]]*)\].*?length (\d+)")
status = re.compile(r"length \d+: HTTP: HTTP/1\.\d (\d{3})")
conns, order = {}, []
for line in sys.stdin:
    m = seg.match(line)
    if not m:
        continue
    t, src, sport, dst, dport, flags, length = float(m[1]), m[2], m[3], m[4], m[5], m[6], int(m[7])
    from_client = dport == "80"
    key = (dst, sport) if from_client else (src, dport)
    if from_client and flags == "S":
        conns[key] = {"syn": t, "last": None, "cfin": None, "sfin": None, "req": 0, "ans": 0, "status": "-"}
        order.append(key)
    c = conns.get(key)
    if c is None:
        continue
    closing = "F" in flags or "R" in flags
    if from_client:
        c["req"] += length
        if closing and c["cfin"] is None:
            c["cfin"] = t
    else:
        if length > 0 and c["sfin"] is None:
            c["last"] = t
        s = status.search(line)
        if c["ans"] == 0 and s:
            c["status"] = s[1]
        c["ans"] += length
        if closing and c["sfin"] is None:
            c["sfin"] = t
for key in order:
    c = conns[key]
    if c["cfin"] is not None and (c["sfin"] is None or c["cfin"] <= c["sfin"]):
        by = "client"
    elif c["sfin"] is not None:
        by = "server"
    else:
        by = "open"
    ms = lambda a, b: "%.3f" % ((b - a) * 1000) if a is not None and b is not None else "-"
    print("%s\t%s\t%s\t%s\t%s\t%d\t%d\t%s" % (key[0], key[1], by, ms(c["syn"], c["cfin"]), ms(c["last"], c["cfin"]),
                                          c["req"], c["ans"], c["status"]))
'
}
