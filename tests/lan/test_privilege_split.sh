#!/usr/bin/env bash
# No process that loads the desktop's toolkit holds a privilege.  The
# package's files as they are installed (cmake --install into a prefix:
# bin/norva-search, bin/norva-discover, libexec/norva-search/norva-bind80),
# the capability granted as the package grants it (to the helper alone), and
# the programs run as nobody in the test LAN:
#   - the window on an X display with XDG_CURRENT_DESKTOP=GNOME (Qt's GTK
#     platform theme) and a GTK module in the user's settings.ini: GTK loads
#     the module, which finds no capability to raise (CapPrm and CapEff 0 in
#     every thread) and cannot listen on TCP port 81; the search, typed and
#     clicked, still lists every camera with its version, the group's too;
#   - norva-discover finds the same cameras;
#   - a copy of the window given the capability by hand drops it, permitted
#     included, before GTK loads the module.
. "$(dirname "$0")/lib.sh"
for tool in Xvfb xdotool xclip setcap getcap setpriv ss; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
module="$NORVA_BUILD_DIR/tests/libnorva_gtk_probe.so"
[ -f "$module" ] || { echo "build the tests first (tests/libnorva_gtk_probe.so)"; exit 1; }
qt_plugins="$(qmake6 -query QT_INSTALL_PLUGINS 2>/dev/null)"
[ -d "$qt_plugins/platforms" ] || qt_plugins="/usr/lib/$(uname -m)-linux-gnu/qt6/plugins"
[ -e "$qt_plugins/platformthemes/libqgtk3.so" ] || { echo "skipped: no Qt GTK platform theme (qt6-gtk-platformtheme)"; exit 77; }
lan_capability_user || exit 77
user="$LAN_USER"
group="$LAN_GROUP"

lan_setup
lan_capability_dir || exit 77
prefix="$LAN_CAP_DIR/usr"
cmake --install "$NORVA_BUILD_DIR" --prefix "$prefix" --component Unspecified >"$LAN_DIR/install.log" 2>&1 ||
  { cat "$LAN_DIR/install.log"; exit 1; }
setcap cap_net_bind_service=ep "$prefix/libexec/norva-search/norva-bind80" 2>"$LAN_DIR/setcap.err" ||
  { echo "skipped: the file system refuses file capabilities: $(cat "$LAN_DIR/setcap.err")"; exit 77; }
cp "$module" "$LAN_CAP_DIR/probe.so"
chmod -R a+rX "$LAN_CAP_DIR"
lan_check "installed: the helper alone carries a capability" \
  test "$(getcap -r "$prefix" | awk '{ print $1 }')" = "$prefix/libexec/norva-search/norva-bind80"

# The user's home: GTK's settings name the module.
home="$LAN_DIR/home"
mkdir -p "$home/.config/gtk-3.0"
printf '[Settings]\ngtk-modules=%s\n' "$LAN_CAP_DIR/probe.so" >"$home/.config/gtk-3.0/settings.ini"
chown -R "$user:$group" "$home"
chmod 755 "$LAN_DIR"

scenario="$LAN_DIR/cams.txt"
cat >"$scenario" <<'SCENARIO'
defaults password=pw
camera TK-S10 10.77.1.10/16 rev=2.10
camera TK-G6  10.77.1.11/16 rev=1.4.2
camera TK-S10 10.77.1.12/16 rev=3.01 reply=group
SCENARIO
lan_start_camsim "$scenario"

lan_host_bg Xvfb -displayfd 3 -noreset -ac -screen 0 1024x640x24 -nolisten tcp 3>"$LAN_DIR/display"
for _ in $(seq 100); do [ -s "$LAN_DIR/display" ] && break; sleep 0.1; done
display=":$(cat "$LAN_DIR/display")"
as_user() {
  lan_host env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 DISPLAY="$display" XDG_CURRENT_DESKTOP=GNOME \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$LAN_DIR/no-session-bus" NORVA_GTK_PROBE="$LAN_DIR/probe.$1" \
    setpriv --reuid="$user" --regid="$group" --clear-groups --inh-caps=-all -- "${@:2}"
}
x() { DISPLAY="$display" lan_host "$@"; }
chmod 1777 "$LAN_DIR"

# thread_sets PID: every thread's CapPrm and CapEff, one hex word a line.
thread_sets() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^Cap(Prm|Eff):/ { print $2 }' | sort -u; }
no_capability() { [ -n "$1" ] && [ "$1" = "0000000000000000" ]; }

# --- The window ------------------------------------------------------------------
as_user window "$prefix/bin/norva-search" >"$LAN_DIR/window.log" 2>&1 &
LAN_PIDS+=("$!")
window_shell=$!
win=""
for _ in $(seq 100); do
  win=$(x xdotool search --onlyvisible --name 'NORVA SearchTool' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
lan_check "the window opens as nobody under GNOME's variables" test -n "$win"
pid="$(pgrep -n -f "^$prefix/bin/norva-search")"
lan_check "GTK loaded the module from the user's settings.ini" grep -qx loaded "$LAN_DIR/probe.window"
lan_check "the module found no permitted capability" grep -qx 'CapPrm:[[:space:]]*0000000000000000' "$LAN_DIR/probe.window"
lan_check "the module found no effective capability" grep -qx 'CapEff:[[:space:]]*0000000000000000' "$LAN_DIR/probe.window"
lan_check "the module could not raise cap_net_bind_service" grep -qx 'raised=no' "$LAN_DIR/probe.window"
lan_check "the module could not listen on TCP port 81" grep -qx 'listen81=Permission denied' "$LAN_DIR/probe.window"
[ -s "$LAN_DIR/probe.window" ] || cat "$LAN_DIR/window.log" >&2

# The password typed and Search clicked (the template's places), the list
# copied once the versions are in.
x xdotool mousemove --window "$win" 700 87 click 1
x xdotool type --delay 15 'pw'
x xdotool mousemove --window "$win" 670 38 click 1
sleep 1.5
sets="$(thread_sets "$pid")"
lan_check "during the search every thread holds no capability (CapPrm and CapEff 0)" no_capability "$sets"
lan_check "nothing listens on TCP port 81" bash -c "! ip netns exec '$LAN_HOST_NS' ss -ltnH | grep -q ':81 '"
sleep 4
x xdotool mousemove --window "$win" 100 52 click 1
x xdotool key ctrl+c
sleep 0.5
x xclip -selection clipboard -o >"$LAN_DIR/clip.txt" 2>/dev/null
rows_sorted() { tail -n +2 "$1" | tr -d '\r' | cut -d, -f2- | sort; }
expected=$(printf '%s\n' '"TK-G6","10.77.1.11","255.255.0.0","1.4.2"' '"TK-S10","10.77.1.10","255.255.0.0","2.10"' \
  '"TK-S10","10.77.1.12","255.255.0.0","3.01"')
lan_check "the search lists every camera with its version, the one that answers the group too" \
  test "$(rows_sorted "$LAN_DIR/clip.txt")" = "$expected"
[ "$(rows_sorted "$LAN_DIR/clip.txt")" = "$expected" ] || cat "$LAN_DIR/clip.txt" "$LAN_DIR/window.log" >&2
kill "$pid" 2>/dev/null
wait "$window_shell" 2>/dev/null

# --- norva-discover -------------------------------------------------------------
printf 'pw\n' | as_user discover "$prefix/bin/norva-discover" --password-stdin >"$LAN_DIR/discover.csv" 2>"$LAN_DIR/discover.err"
lan_check "norva-discover as nobody finds the same cameras with their versions" \
  test "$(rows_sorted "$LAN_DIR/discover.csv")" = "$expected"
[ "$(rows_sorted "$LAN_DIR/discover.csv")" = "$expected" ] || cat "$LAN_DIR/discover.csv" "$LAN_DIR/discover.err" >&2

# --- A copy given the capability by hand ------------------------------------------
cp "$prefix/bin/norva-search" "$LAN_CAP_DIR/norva-search-capped"
setcap cap_net_bind_service=ep "$LAN_CAP_DIR/norva-search-capped"
as_user capped "$LAN_CAP_DIR/norva-search-capped" >"$LAN_DIR/capped.log" 2>&1 &
capped_shell=$!
LAN_PIDS+=("$capped_shell")
for _ in $(seq 100); do grep -q loaded "$LAN_DIR/probe.capped" 2>/dev/null && break; sleep 0.1; done
lan_check "a copy capped by hand: the module finds no permitted capability" \
  grep -qx 'CapPrm:[[:space:]]*0000000000000000' "$LAN_DIR/probe.capped"
lan_check "a copy capped by hand: it says in one line that the helper binds port 80 now" \
  test "$(grep -c 'started with a privilege it does not use, dropped now: the helper' "$LAN_DIR/capped.log")" -eq 1
pkill -f "^$LAN_CAP_DIR/norva-search-capped" 2>/dev/null
wait "$capped_shell" 2>/dev/null
lan_result
