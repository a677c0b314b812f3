#!/usr/bin/env bash
# Another local user against UDP port 80.  The port-80 helper binds for
# anyone who asks, so it binds only what the front ends ask for: an unbound
# UDP socket of its own network namespace, tied to an interface, sharing
# the port with no one, on 0.0.0.0.  An ordinary user's requests with
# SO_REUSEADDR or SO_REUSEPORT (with which a socket on this host's address
# would take every unicast reply before the operator's), on another address,
# untied, or made in another namespace are refused.  What remains, a socket
# of their own on port 80 the way the utility binds it, makes the operator's
# bind fail (EADDRINUSE): the window says so once per run and norva-discover
# on every run, naming what holds the port.
. "$(dirname "$0")/lib.sh"

GUI="$NORVA_BUILD_DIR/tests/gui_driver"
D="$NORVA_BUILD_DIR/norva-discover/norva-discover"
HELPER="$NORVA_BUILD_DIR/norva-bind80"
CLIENT="$NORVA_BUILD_DIR/tests/port80_client"
for p in "$GUI" "$D" "$HELPER" "$CLIENT"; do
  [ -x "$p" ] || { echo "build gui_driver, norva-discover, norva-bind80 and port80_client first"; exit 1; }
done
for tool in setcap setpriv findmnt; do command -v "$tool" >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }; done
lan_capability_user || exit 77
user="$LAN_USER"
group="$LAN_GROUP"

lan_setup
lan_capability_dir || exit 77
bin="$LAN_CAP_DIR/bin"
mkdir -p "$bin" "$LAN_DIR/home"
chmod 755 "$LAN_DIR" "$bin"
chmod 1777 "$LAN_DIR/home"
cp "$GUI" "$D" "$HELPER" "$CLIENT" "$bin/"
chmod 755 "$bin"/*
if ! setcap cap_net_bind_service=ep "$bin/norva-bind80" 2>"$LAN_DIR/setcap.err"; then
  echo "skipped: the file system refuses file capabilities: $(cat "$LAN_DIR/setcap.err")"
  exit 77
fi

scenario="$LAN_DIR/squat.txt"
cat >"$scenario" <<'SCENARIO'
camera TK-S10 10.77.1.1/16
camera TK-G6  10.77.1.2/16
camera TK-P97 10.77.1.3/16 reply=group
SCENARIO
lan_start_camsim "$scenario"

user_command=()
as_user() {
  user_command=(env -i PATH=/usr/bin:/bin HOME="$LAN_DIR/home" LANG="${LANG_OF_RUN:-C.UTF-8}"
    setpriv --reuid="$user" --regid="$group" --clear-groups --inh-caps=-all -- "$@")
  lan_host "${user_command[@]}"
}
# The same in the background, as one chain of execs: LAN_LAST_PID is the
# command's own process.
as_user_bg() {
  lan_host_bg env -i PATH=/usr/bin:/bin HOME="$LAN_DIR/home" LANG=C.UTF-8 \
    setpriv --reuid="$user" --regid="$group" --clear-groups --inh-caps=-all -- "$@"
}
in_use_en="The search cannot receive every camera's reply: another program already uses UDP port 80 on this computer"
in_use_ja="別のプログラムがこのコンピューターのUDPポート80をすでに使っているため"
count_of() { grep -cF -- "$2" "$1"; }

# --- What the helper refuses an ordinary user ------------------------------------
# Each: the options, the errno the helper answers, the words of its line.
while IFS='|' read -r what options errno words; do
  out="$LAN_DIR/attack.out"
  # shellcheck disable=SC2086
  as_user "$bin/port80_client" "$bin/norva-bind80" $options >"$out" 2>"$LAN_DIR/attack.err"
  status=$?
  if [ "$status" -eq 2 ] && [ "$what" = "a socket made in another network namespace" ]; then
    lan_log "not tried: $what (no user namespace for an ordinary user here: $(cat "$LAN_DIR/attack.err"))"
    continue
  fi
  lan_check "the helper refuses an ordinary user $what" \
    bash -c "[ $status -eq 1 ] && grep -q '^answer $errno .*$words' '$out'"
done <<'CASES'
SO_REUSEADDR on this host's address|--reuseaddr --tie norva0 --address 10.77.0.1|92|would share the port
SO_REUSEADDR on 0.0.0.0|--reuseaddr --tie norva0|92|would share the port
SO_REUSEPORT on 0.0.0.0|--reuseport --tie norva0|92|would share the port
this host's address, tied|--tie norva0 --address 10.77.0.1|99|not 0.0.0.0
127.0.0.1|--tie lo --address 127.0.0.1|99|not 0.0.0.0
a socket tied to no interface|--address 0.0.0.0|19|tied to no interface
a socket made in another network namespace|--other-netns --tie lo|18|not of this network namespace
CASES

out="$LAN_DIR/free.gui"
as_user "$bin/gui_driver" >"$out" 2>/dev/null
lan_check "after the refused requests the operator's window finds every camera, the group's too" \
  test "$(rows_of "$out")" -eq 3
lan_check "after the refused requests: no notice" test "$(messages_of "$out")" -eq 0

# --- An ordinary user holds port 80 the way the utility does ---------------------
squat="$LAN_DIR/squat.out"
as_user_bg "$bin/port80_client" "$bin/norva-bind80" --tie norva0 --hold 60 >"$squat" 2>&1
squatter=$LAN_LAST_PID
lan_wait_for "$squat" '^answer ' 10
lan_check "the helper binds an ordinary user's own socket the way the utility binds it" grep -q '^answer 0 bound' "$squat"
holder="port80_client (process $squatter) of the user nobody"

out="$LAN_DIR/taken.gui"
as_user "$bin/gui_driver" --repeat 2 >"$out" 2>/dev/null
lan_check "port 80 taken: the window searches on what it could open (the broadcast socket's camera replies)" \
  test "$(grep -c $'^rows\t' "$out")" -ge 1
lan_check "port 80 taken: the window says so once in two searches" test "$(count_of "$out" "$in_use_en")" -eq 1
lan_check "port 80 taken: the window names the program, its process and its user" \
  contains "$out" "UDP port 80 is held by:\\n$holder"
lan_check "port 80 taken: the permission notice is not shown" lacks "$out" "setcap"

out="$LAN_DIR/taken-ja.gui"
LANG_OF_RUN=ja_JP.UTF-8 as_user "$bin/gui_driver" >"$out" 2>/dev/null
lan_check "port 80 taken, Japanese: the notice in Japanese, naming the holder" \
  bash -c "grep -qF '$in_use_ja' '$out' && grep -qF 'ユーザー nobody の port80_client (プロセス $squatter)' '$out'"

out="$LAN_DIR/taken.out"; err="$LAN_DIR/taken.err"
as_user "$bin/norva-discover" >"$out" 2>"$err"
lan_check "port 80 taken: norva-discover says so without --explain, once" test "$(count_of "$err" "$in_use_en")" -eq 1
lan_check "port 80 taken: norva-discover names the holder" contains "$err" "$holder"
err="$LAN_DIR/taken-explain.err"
as_user "$bin/norva-discover" --explain >/dev/null 2>"$err"
lan_check "port 80 taken: --explain says why the port could not be bound and who holds it" \
  contains "$err" "UDP port 80 could not be bound (Address already in use): held by $holder"

out="$LAN_DIR/taken-root.gui"
lan_host "$GUI" >"$out" 2>/dev/null
lan_check "port 80 taken, the operator root: the notice names the same holder" contains "$out" "$holder"
lan_end_pid "$squatter"

# Held by root, the operator an ordinary user: only its owner can be seen.
squat="$LAN_DIR/squat-root.out"
lan_host_bg "$bin/port80_client" "$bin/norva-bind80" --tie norva0 --hold 60 >"$squat" 2>&1
squatter=$LAN_LAST_PID
lan_wait_for "$squat" '^answer ' 10
lan_check "root holds port 80 the same way" grep -q '^answer 0 bound' "$squat"
out="$LAN_DIR/taken-by-root.gui"
as_user "$bin/gui_driver" >"$out" 2>/dev/null
lan_check "port 80 held by root: the window names its user only" \
  contains "$out" "UDP port 80 is held by:\\na program of the user root"
lan_end_pid "$squatter"

lan_result
