#!/usr/bin/env bash
# UDP port 80 through the port-80 helper: an ordinary user's search whose
# helper lacks the capability misses the cameras that answer to port 80 and
# to the group, and says so once per run with the command that grants the
# capability to that very helper; a helper that has it on a file system
# mounted nosuid is named as such.  With the capability on the helper (and
# none on the programs) nothing is said and every camera is found.
. "$(dirname "$0")/lib.sh"

GUI="$NORVA_BUILD_DIR/tests/gui_driver"
D="$NORVA_BUILD_DIR/norva-discover/norva-discover"
HELPER="$NORVA_BUILD_DIR/norva-bind80"
for p in "$GUI" "$D" "$HELPER"; do [ -x "$p" ] || { echo "build gui_driver, norva-discover and norva-bind80 first"; exit 1; }; done
for tool in setcap getcap setpriv findmnt; do command -v "$tool" >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }; done
lan_capability_user || exit 77
user="$LAN_USER"
group="$LAN_GROUP"

lan_setup
# Copies the user can run, on a file system that honours file capabilities:
# one set plain, one whose helper has the capability (the folder's name has
# a space, so the command shown must quote it), one whose capped helper lies
# on a nosuid mount.
lan_capability_dir || exit 77
bin="$LAN_CAP_DIR"
mkdir -p "$bin/plain" "$bin/with cap" "$bin/nosuid" "$LAN_DIR/home"
mount -t tmpfs -o nosuid,mode=755,size=32m norva-nosuid "$bin/nosuid" || { echo "skipped: cannot mount a tmpfs"; exit 77; }
chmod 755 "$LAN_DIR" "$bin" "$bin/plain" "$bin/with cap"
chmod 1777 "$LAN_DIR/home"
for dir in "$bin/plain" "$bin/with cap" "$bin/nosuid"; do
  cp "$GUI" "$D" "$HELPER" "$dir/"
  chmod 755 "$dir/gui_driver" "$dir/norva-discover" "$dir/norva-bind80"
done
for dir in "$bin/with cap" "$bin/nosuid"; do
  if ! setcap cap_net_bind_service=ep "$dir/norva-bind80" 2>"$LAN_DIR/setcap.err"; then
    echo "skipped: the file system refuses file capabilities: $(cat "$LAN_DIR/setcap.err")"
    exit 77
  fi
done

scenario="$LAN_DIR/port80.txt"
cat >"$scenario" <<'SCENARIO'
camera TK-S10 10.77.1.1/16
camera TK-G6  10.77.1.2/16
camera TK-P97 10.77.1.3/16 reply=group
camera TK-R41 10.77.1.4/16 reply=group
SCENARIO
lan_start_camsim "$scenario"

as_user() {
  lan_host env -i PATH=/usr/bin:/bin HOME="$LAN_DIR/home" LANG="${LANG_OF_RUN:-C.UTF-8}" \
    setpriv --reuid="$user" --regid="$group" --clear-groups --inh-caps=-all -- "$@"
}
notice_en="The search cannot receive every camera's reply: this program has no permission for UDP port 80"
notice_ja="UDPポート80を使う権限がないため、すべてのカメラの応答を受信できません。"
nosuid_en="the file system it lies on is mounted nosuid, which ignores it"
count_of() { grep -cF -- "$2" "$1"; }

lan_check "only the helper carries the capability" \
  bash -c "[ -z \"\$(getcap '$bin/with cap/gui_driver' '$bin/with cap/norva-discover')\" ] && getcap '$bin/with cap/norva-bind80' | grep -q cap_net_bind_service"

# --- The window --------------------------------------------------------------
out="$LAN_DIR/root.gui"
lan_host "$GUI" >"$out" 2>/dev/null
lan_check "as root: the four cameras, the group's among them" test "$(rows_of "$out")" -eq 4
lan_check "as root: no notice" lacks "$out" "setcap"

out="$LAN_DIR/user.gui"
as_user "$bin/plain/gui_driver" --repeat 2 >"$out" 2>/dev/null
lan_check "as a user: the search runs on what it could open (2 of 4, twice)" \
  test "$(grep -c $'^rows\t2$' "$out")" -eq 2
lan_check "as a user: one notice in two searches" test "$(messages_of "$out")" -eq 1
lan_check "as a user: the notice says why" contains "$out" "$notice_en"
lan_check "as a user: the notice gives the command for the helper beside this binary" \
  contains "$out" "\\nsudo setcap cap_net_bind_service=ep $bin/plain/norva-bind80"
lan_check "as a user: the notice comes at the first Search, before its rows" \
  bash -c "grep -m1 -v '^message' '$out' | grep -q '^row'; head -1 '$out' | grep -q '^message'"

out="$LAN_DIR/user-ja.gui"
LANG_OF_RUN=ja_JP.UTF-8 as_user "$bin/plain/gui_driver" >"$out" 2>/dev/null
lan_check "as a user, Japanese: the notice in Japanese" contains "$out" "$notice_ja"

out="$LAN_DIR/cap.gui"
as_user "$bin/with cap/gui_driver" --repeat 2 >"$out" 2>/dev/null
lan_check "as a user, the helper with the capability: four cameras, twice" test "$(grep -c $'^rows\t4$' "$out")" -eq 2
lan_check "as a user, the helper with the capability: no notice" test "$(messages_of "$out")" -eq 0

out="$LAN_DIR/nosuid.gui"
as_user "$bin/nosuid/gui_driver" >"$out" 2>/dev/null
lan_check "the capped helper on a nosuid mount: two cameras" test "$(rows_of "$out")" -eq 2
lan_check "the capped helper on a nosuid mount: the notice says the mount ignores it" contains "$out" "$nosuid_en"
lan_check "the capped helper on a nosuid mount: no setcap to run" lacks "$out" "setcap"
lan_check "the capped helper on a nosuid mount: the helper named" contains "$out" "$bin/nosuid/norva-bind80"

# --- norva-discover ------------------------------------------------------------
out="$LAN_DIR/user.out"; err="$LAN_DIR/user.err"
as_user "$bin/plain/norva-discover" >"$out" 2>"$err"
lan_check "norva-discover as a user: two cameras listed" test "$(($(wc -l <"$out") - 1))" -eq 2
lan_check "norva-discover as a user: the notice on standard error, once" test "$(count_of "$err" "$notice_en")" -eq 1
lan_check "norva-discover as a user: the command for the helper" \
  contains "$err" "sudo setcap cap_net_bind_service=ep $bin/plain/norva-bind80"

out="$LAN_DIR/cap.out"; err="$LAN_DIR/cap.err"
as_user "$bin/with cap/norva-discover" >"$out" 2>"$err"
lan_check "norva-discover, the helper with the capability: four cameras listed" test "$(($(wc -l <"$out") - 1))" -eq 4
lan_check "norva-discover, the helper with the capability: no notice" lacks "$err" "setcap"

out="$LAN_DIR/nosuid.out"; err="$LAN_DIR/nosuid.err"
as_user "$bin/nosuid/norva-discover" >"$out" 2>"$err"
lan_check "norva-discover, the capped helper on a nosuid mount: the notice says so" contains "$err" "$nosuid_en"

# --- A copy given the capability by hand ----------------------------------------
setcap cap_net_bind_service=ep "$bin/with cap/norva-discover"
out="$LAN_DIR/dropped.out"; err="$LAN_DIR/dropped.err"
as_user "$bin/with cap/norva-discover" >"$out" 2>"$err"
lan_check "norva-discover given the capability by hand: one line says it is dropped and the helper binds port 80" \
  bash -c "[ \"\$(grep -c 'dropped now: the helper $bin/with cap/norva-bind80 binds UDP port 80' '$err')\" = 1 ]"
lan_check "norva-discover given the capability by hand: four cameras all the same" \
  test "$(($(wc -l <"$out") - 1))" -eq 4
setcap -r "$bin/with cap/norva-discover"

lan_result
