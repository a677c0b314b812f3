#!/bin/bash
# A user's Qt style plugin against the file capability.
#
#   test_capability_plugins.sh NORVA_SEARCH MARKER_STYLE_PLUGIN
#
# A copy of the program gets cap_net_bind_service=ep and runs as the
# unprivileged user nobody, offscreen, with QT_PLUGIN_PATH and
# QT_STYLE_OVERRIDE pointing at the marker style plugin: the plugin must not
# be loaded.  The same copy without the capability (an ordinary, not secure
# execution) must load it, which shows that the test would see a load.
# Neither run searches: the window opens and is ended by its pid after 2 s.
#
# Needs root (setcap, and a run as another user); exits 77 (skipped) without
# it, or when the file system or the process cannot carry file capabilities.
set -u

program="${1:?usage: $0 NORVA_SEARCH MARKER_STYLE_PLUGIN}"
plugin="${2:?usage: $0 NORVA_SEARCH MARKER_STYLE_PLUGIN}"

log() { echo "[capability] $*" >&2; }
skip() {
  log "skipped: $*"
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "needs root (setcap, and a run as another user)"
for tool in setcap getcap setpriv; do
  command -v "$tool" >/dev/null 2>&1 || skip "no $tool"
done
user_uid="$(id -u nobody 2>/dev/null)" || skip "no user nobody"
user_gid="$(id -g nobody)"
[ "$user_uid" -ne 0 ] || skip "nobody is root here"
if grep -q '^NoNewPrivs:[[:space:]]*1' /proc/self/status; then
  skip "no_new_privs is set: file capabilities cannot take effect"
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/norva-capability.XXXXXX")"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

# Everything the user needs is reachable and readable; the marker folder is
# writable, as the user's own files would be.
chmod 755 "$dir"
mkdir -p "$dir/plugins/styles" "$dir/out" "$dir/home"
chmod 1777 "$dir/out" "$dir/home"
cp "$program" "$dir/norva-search"
cp "$plugin" "$dir/plugins/styles/"
chmod -R a+rX "$dir/plugins" "$dir/norva-search"

. "$(dirname "$0")/../support/checks.sh"

# run LABEL: starts the copy as nobody with the plugin variables, keeps it
# 2 s, records in $dir/LABEL.capeff its effective capabilities (hex) and in
# $dir/LABEL.alive whether it was still running, then ends it by its pid.
run() {
  local label="$1"
  setpriv --reuid="$user_uid" --regid="$user_gid" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$dir/home" LANG=C QT_QPA_PLATFORM=offscreen \
    QT_PLUGIN_PATH="${QT_PLUGIN_PATH_VALUE-$dir/plugins}" QT_STYLE_OVERRIDE=norvamarker \
    NORVA_STYLE_MARKER="$dir/out/$label.marker" \
    "$dir/norva-search" >"$dir/$label.log" 2>&1 </dev/null &
  pid=$!
  sleep 2
  awk '/^CapEff:/ { print $2 }' "/proc/$pid/status" >"$dir/$label.capeff" 2>/dev/null
  if kill -0 "$pid" 2>/dev/null; then echo yes; else echo no; fi >"$dir/$label.alive"
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 1 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
}

has_bind_capability() {
  local hex
  hex="$(cat "$dir/$1.capeff" 2>/dev/null)"
  [ -n "$hex" ] && (((0x$hex >> 10) & 1))  # CAP_NET_BIND_SERVICE is bit 10
}
lacks_bind_capability() { [ -s "$dir/$1.capeff" ] && ! has_bind_capability "$1"; }
was_alive() { [ "$(cat "$dir/$1.alive")" = yes ]; }
no_marker() { [ ! -e "$dir/out/$1.marker" ]; }
plugin_created() { grep -qx created "$dir/out/$1.marker" 2>/dev/null; }

if ! setcap cap_net_bind_service=ep "$dir/norva-search" 2>"$dir/setcap.err"; then
  skip "the file system refuses file capabilities: $(cat "$dir/setcap.err")"
fi
log "$(getcap "$dir/norva-search")"

run capability
if ! has_bind_capability capability; then
  cat "$dir/capability.log" >&2
  skip "the copy ran without cap_net_bind_service (nosuid mount, or no capability in the bounding set)"
fi
check "with the capability the program runs (its window open after 2 s)" was_alive capability
check "with the capability the user's style plugin is not loaded" no_marker capability
no_marker capability || cat "$dir/capability.log" >&2

setcap -r "$dir/norva-search"
run ordinary
check "without the capability the program runs without it" lacks_bind_capability ordinary
check "without the capability the program runs (its window open after 2 s)" was_alive ordinary
check "without the capability the same plugin is loaded and asked for its style (the test sees a load)" \
  plugin_created ordinary
plugin_created ordinary || cat "$dir/ordinary.log" >&2

# A qt.conf beside the program that points Qt at a plugin folder of the
# user's: the program's built-in qt.conf wins, so the plugin stays unloaded
# even where the style variable is honoured (no capability).
mkdir -p "$dir/conf/plugins/styles"
cp "$plugin" "$dir/conf/plugins/styles/"
# The system's platform plugins beside it, so that a program that did read
# this qt.conf would still start (and load the marker).
system_plugins="$(qmake6 -query QT_INSTALL_PLUGINS 2>/dev/null)"
[ -d "$system_plugins/platforms" ] || system_plugins="/usr/lib/$(uname -m)-linux-gnu/qt6/plugins"
ln -s "$system_plugins/platforms" "$dir/conf/plugins/platforms"
chmod -R a+rX "$dir/conf"
printf '[Paths]\nPrefix=%s\nPlugins=plugins\n' "$dir/conf" >"$dir/qt.conf"
chmod a+r "$dir/qt.conf"
QT_PLUGIN_PATH_VALUE="" run qtconf
check "with a qt.conf beside it the program runs" was_alive qtconf
check "a qt.conf beside the program is not read (the plugin it names is not loaded)" no_marker qtconf
no_marker qtconf || cat "$dir/qtconf.log" >&2
rm -f "$dir/qt.conf"

checks_result
