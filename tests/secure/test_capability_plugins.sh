#!/bin/bash
# A user's Qt plugins against the file capability, and the capability kept
# out of the effective set.
#
#   test_capability_plugins.sh NORVA_SEARCH MARKER_STYLE_PLUGIN
#
# A copy of the program gets cap_net_bind_service=ep and runs as the
# unprivileged user nobody, offscreen, with QT_PLUGIN_PATH and
# QT_STYLE_OVERRIDE pointing at the marker style plugin: the plugin must not
# be loaded, and while its window idles no thread holds the capability in
# its effective set.  Under an Xvfb display, QT_QPA_PLATFORM=vnc:port=81 must
# open no listener.  The same copy without the capability (an ordinary, not
# secure execution) must load the plugin and honour the VNC platform, which
# shows that the test would see a load and a listener.  No run searches: the
# window opens and is ended by its pid after 2 s.  Each run has a network
# namespace of its own.
#
# The desktop's look, named by bare names, is kept under the capability: on
# the Xvfb display the copy with the capability and QT_STYLE_OVERRIDE=Windows
# draws the very pixels the copy without it draws (which differ from the
# default style's), and with QT_QPA_PLATFORMTHEME=gtk3 and
# GTK_THEME=NorvaProbe:dark both load Qt's GTK platform theme and GTK reads
# the dark style sheet of the theme NorvaProbe in the user's ~/.themes.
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
for tool in setcap getcap setpriv unshare nsenter ss; do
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
watcher_pid=""
xvfb_pid=""
gtk_theme=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  for p in $watcher_pid $xvfb_pid; do
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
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

# run LABEL: starts the copy as nobody in a network namespace of its own,
# with the plugin variables, QT_QPA_PLATFORM=$PLATFORM_VALUE (default
# offscreen), QT_STYLE_OVERRIDE=$STYLE_VALUE (default the marker style) and
# the VAR=VALUE words of $EXTRA_ENV_VALUE, keeps it 2 s, records in
# $dir/LABEL.capeff the effective capabilities of every thread (hex, one a
# line), in $dir/LABEL.capprm the permitted ones, in $dir/LABEL.listen its
# TCP listeners, in $dir/LABEL.maps its memory map, in $dir/LABEL.screen the
# Xvfb screen (when there is one) and in $dir/LABEL.alive whether it was
# still running, then ends it by its pid.
run() {
  local label="$1"
  # shellcheck disable=SC2086 # EXTRA_ENV_VALUE is a list of words
  unshare --net setpriv --reuid="$user_uid" --regid="$user_gid" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$dir/home" LANG=C QT_QPA_PLATFORM="${PLATFORM_VALUE:-offscreen}" \
    ${DISPLAY_VALUE:+DISPLAY=$DISPLAY_VALUE} DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-session-bus" \
    QT_PLUGIN_PATH="${QT_PLUGIN_PATH_VALUE-$dir/plugins}" QT_STYLE_OVERRIDE="${STYLE_VALUE:-norvamarker}" \
    NORVA_STYLE_MARKER="$dir/out/$label.marker" ${EXTRA_ENV_VALUE:-} \
    "$dir/norva-search" >"$dir/$label.log" 2>&1 </dev/null &
  pid=$!
  sleep 2
  cat "/proc/$pid/maps" >"$dir/$label.maps" 2>/dev/null
  [ -f "$dir/fb/Xvfb_screen0" ] && cp "$dir/fb/Xvfb_screen0" "$dir/$label.screen"
  cat /proc/$pid/task/*/status 2>/dev/null | awk '/^CapEff:/ { print $2 }' >"$dir/$label.capeff"
  awk '/^CapPrm:/ { print $2 }' "/proc/$pid/status" >"$dir/$label.capprm" 2>/dev/null
  nsenter -t "$pid" -n ss -ltnH >"$dir/$label.listen" 2>/dev/null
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

# CAP_NET_BIND_SERVICE is bit 10 of a capability set.
holds_bind_bit() { [ -n "$1" ] && (((0x$1 >> 10) & 1)); }
# The copy was started with the capability: its permitted set holds it.
has_bind_capability() { holds_bind_bit "$(cat "$dir/$1.capprm" 2>/dev/null)"; }
lacks_bind_capability() { [ -s "$dir/$1.capprm" ] && ! has_bind_capability "$1"; }
# No thread holds it in its effective set while the window idles.
not_effective() {
  local hex
  [ -s "$dir/$1.capeff" ] || return 1
  while read -r hex; do ! holds_bind_bit "$hex" || return 1; done <"$dir/$1.capeff"
}
listens_on() { grep -qE "[:.]$2[[:space:]]" "$dir/$1.listen"; }
not_listening_on() { ! listens_on "$@"; }
was_alive() { [ "$(cat "$dir/$1.alive")" = yes ]; }
no_marker() { [ ! -e "$dir/out/$1.marker" ]; }
plugin_created() { grep -qx created "$dir/out/$1.marker" 2>/dev/null; }
# Two runs left the same pixels on the screen (the window's, the rest is the
# bare root window).
same_screen() { [ -s "$dir/$1.screen" ] && cmp -s "$dir/$1.screen" "$dir/$2.screen"; }
other_screen() { [ -s "$dir/$1.screen" ] && [ -s "$dir/$2.screen" ] && ! cmp -s "$dir/$1.screen" "$dir/$2.screen"; }
gtk_theme_loaded() { grep -q '/platformthemes/libqgtk3\.so' "$dir/$1.maps"; }
# The probe theme's dark style sheet was opened during run LABEL.
probe_theme_read() { grep -qx "$1 gtk-dark.css" "$dir/theme-opens.log"; }

# The GTK theme the runs name: a style sheet per variant in the user's
# ~/.themes.  A watcher (inotify) writes "LABEL FILE" for every opening of
# one of them during run LABEL.
mkdir -p "$dir/home/.themes/NorvaProbe/gtk-3.0"
echo '/* light */' >"$dir/home/.themes/NorvaProbe/gtk-3.0/gtk.css"
echo '/* dark */' >"$dir/home/.themes/NorvaProbe/gtk-3.0/gtk-dark.css"
chmod -R a+rX "$dir/home/.themes"
watch_theme() {
  python3 - "$dir/home/.themes/NorvaProbe/gtk-3.0" "$dir/theme-label" >>"$dir/theme-opens.log" <<'PY' &
import ctypes, os, struct, sys
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(0)
libc.inotify_add_watch(fd, sys.argv[1].encode(), 0x20)  # IN_OPEN
print("ready", flush=True)
while True:
    data, i = os.read(fd, 4096), 0
    while i < len(data):
        length = struct.unpack_from("iIII", data, i)[3]
        name = data[i + 16:i + 16 + length].rstrip(b"\0").decode()
        with open(sys.argv[2]) as f:
            print(f.read().strip(), name, flush=True)
        i += 16 + length
PY
  watcher_pid=$!
  for _ in $(seq 50); do grep -q ready "$dir/theme-opens.log" 2>/dev/null && break; sleep 0.1; done
}
# theme_run LABEL: run LABEL with the GTK platform theme and the probe theme.
theme_run() {
  echo "$1" >"$dir/theme-label"
  EXTRA_ENV_VALUE="QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=NorvaProbe:dark" run "$1"
}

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
check "with the capability it stays out of every thread's effective set while the window idles" \
  not_effective capability
check "with the capability the user's style plugin is not loaded" no_marker capability
no_marker capability || cat "$dir/capability.log" >&2

# Qt's VNC platform serves the window on a TCP port of the user's choice: a
# copy with the capability takes only the platforms it supports, says so,
# and opens its window on the X display instead, with no listener on port 81.
if command -v Xvfb >/dev/null 2>&1; then
  mkdir -p "$dir/fb"
  # The first free display, named by Xvfb.
  Xvfb -displayfd 3 -noreset -ac -nolisten tcp -screen 0 1024x768x24 -fbdir "$dir/fb" 3>"$dir/display" \
    >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
  display_number="$(cat "$dir/display")"
  PLATFORM_VALUE="vnc:port=81" DISPLAY_VALUE=":$display_number" run vnc
  check "QT_QPA_PLATFORM=vnc:port=81 with the capability: the window opens on the display instead" was_alive vnc
  check "QT_QPA_PLATFORM=vnc:port=81 with the capability: no listener on port 81" not_listening_on vnc 81
  check "QT_QPA_PLATFORM=vnc:port=81 with the capability: one line on standard error says why" \
    grep -q "QT_QPA_PLATFORM is not used" "$dir/vnc.log"
  # The desktop's look with the capability, on the display.
  export PLATFORM_VALUE=xcb DISPLAY_VALUE=":$display_number"
  STYLE_VALUE=Windows run windows-capability
  qt_plugins="$(qmake6 -query QT_INSTALL_PLUGINS 2>/dev/null)"
  [ -d "$qt_plugins/platforms" ] || qt_plugins="/usr/lib/$(uname -m)-linux-gnu/qt6/plugins"
  if [ -e "$qt_plugins/platformthemes/libqgtk3.so" ]; then
    gtk_theme=yes
    watch_theme
    theme_run gtk-capability
  else
    log "no GTK platform theme (qt6-gtk-platformtheme): the GTK theme case is not run"
  fi
  unset PLATFORM_VALUE DISPLAY_VALUE
else
  log "no Xvfb: the VNC platform case and the desktop's look are not run"
fi

setcap -r "$dir/norva-search"
if [ -n "${xvfb_pid:-}" ]; then
  # The control: without the capability the same value is honoured, so the
  # check above would have seen a listener.
  PLATFORM_VALUE="vnc:port=5981" DISPLAY_VALUE=":$display_number" run vnc-ordinary
  check "without the capability QT_QPA_PLATFORM=vnc:port=5981 is honoured (the test sees a listener)" \
    listens_on vnc-ordinary 5981
  # The same look without the capability, and the default style's.
  export PLATFORM_VALUE=xcb DISPLAY_VALUE=":$display_number"
  STYLE_VALUE=Windows run windows-ordinary
  STYLE_VALUE=Fusion run fusion-ordinary
  [ -n "$gtk_theme" ] && theme_run gtk-ordinary
  unset PLATFORM_VALUE DISPLAY_VALUE
  check "without the capability the Windows style draws other pixels than Fusion (the test sees the style)" \
    other_screen windows-ordinary fusion-ordinary
  check "with the capability QT_STYLE_OVERRIDE=Windows draws the window as without it" \
    same_screen windows-capability windows-ordinary
  if [ -n "$gtk_theme" ]; then
    check "with the capability QT_QPA_PLATFORMTHEME=gtk3 loads Qt's GTK platform theme" gtk_theme_loaded gtk-capability
    check "without the capability the same GTK platform theme is loaded" gtk_theme_loaded gtk-ordinary
    check "with the capability GTK_THEME=NorvaProbe:dark has GTK read that theme's dark style sheet" \
      probe_theme_read gtk-capability
    check "without the capability GTK reads the same style sheet (the test sees the reading)" \
      probe_theme_read gtk-ordinary
  fi
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
fi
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
