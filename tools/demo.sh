#!/usr/bin/env bash
# sudo make demo: a test LAN with a dozen simulated NORVA cameras
# (tools/demo-cameras.txt), searched by norva-discover and then, when there is
# an X display, from the window in the same LAN.  The LAN is two network
# namespaces (tests/lan/lib.sh): nothing is sent outside them, and they, the
# simulator and the window are gone on exit and on Ctrl+C.
#   tools/demo.sh BUILD_DIR
set -u
if [ $# -ne 1 ]; then
  echo "usage: tools/demo.sh BUILD_DIR" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "The demo builds network namespaces and needs root: run sudo make demo" >&2
  exit 1
fi
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" 2>/dev/null && pwd)" || { echo "no build directory $1: run sudo make demo" >&2; exit 1; }
search="$build/norva-search"
discover="$build/norva-discover/norva-discover"
camsim="$build/tools/camsim/norva-camsim"
for program in "$search" "$discover" "$camsim"; do
  [ -x "$program" ] || { echo "$program is not built: run sudo make demo" >&2; exit 1; }
done

scenario="$here/demo-cameras.txt"
password="$(sed -n 's/^defaults .*password=\([^ ]*\).*/\1/p' "$scenario" | head -1)"
cameras="$("$camsim" check "$scenario")" || { echo "$scenario is not a valid scenario" >&2; exit 1; }
total="$(sed -n 's/^cameras=//p' <<<"$cameras")"
replies() { grep -c " reply=$1 " <<<"$cameras"; }
refusing="$(awk '/ http=refuse / { gsub(/model=|"/, "", $2); print $1 " (" $2 ")" }' <<<"$cameras")"

export NORVA_BUILD_DIR="$build"
. "$here/../tests/lan/lib.sh"
lan_setup
trap 'exit 129' HUP
lan_on_exit 'echo "Removing the test LAN: the simulated cameras and the namespaces $LAN_HOST_NS and $LAN_CAM_NS."'
# The demo's files (the simulator's log holds the demo password) go whatever
# the outcome; what went wrong has been printed.
lan_on_exit '[ -n "${LAN_KEEP:-}" ] || rm -rf "$LAN_DIR"'
lan_start_camsim "$scenario"

cat <<BANNER

NORVA IP Camera Utility demo: $total simulated cameras on a test LAN
  This side:   norva0 10.77.0.1/16 in the network namespace $LAN_HOST_NS
  The cameras: norva-camsim in the namespace $LAN_CAM_NS behind it,
               $(awk '{ print $2 }' <<<"$cameras" | grep -c model=) cameras of $(grep model= <<<"$cameras" | awk '{ print $2 }' | sort -u | wc -l) models; $(replies unicast) answer the search by unicast,
               $(replies group) to the group 239.0.255.254, $(replies both) both ways
  Refuses connections: ${refusing:-none}: listed, but without a version
  The cameras' admin password: $password

\$ norva-discover --table --password-stdin      (the password on standard input)
BANNER
table="$LAN_DIR/table.txt"
printf '%s\n' "$password" | lan_host "$discover" --table --password-stdin >"$table"
rc=$?
cat "$table"
echo
found="$(grep -cE '^[0-9]{3} ' "$table")"
status=0
if [ "$rc" -ne 0 ]; then
  echo "norva-discover ended with status $rc."
  status=1
elif [ "$found" -ne "$total" ]; then
  echo "norva-discover listed $found of the $total cameras: something is wrong with this machine's test LAN."
  status=1
else
  echo "norva-discover found all $total cameras."
fi

# --- The window ------------------------------------------------------------------
# An X display reached from the cameras' side of the LAN: a local display's
# socket file is, a display over TCP (ssh -X, localhost:10) is not.
x_reachable() {
  if command -v xdotool >/dev/null; then
    "$@" xdotool getdisplaygeometry >/dev/null 2>&1
  elif command -v xdpyinfo >/dev/null; then
    "$@" xdpyinfo >/dev/null 2>&1
  fi
}
if [ -z "${DISPLAY:-}" ]; then
  echo "No window: there is no X display (DISPLAY is not set)."
  exit "$status"
fi
# Under sudo root needs the invoking user's X cookie.
if [ -z "${XAUTHORITY:-}" ] && [ -n "${SUDO_USER:-}" ]; then
  user_home="$(getent passwd "$SUDO_USER" | cut -d: -f6)"
  [ -n "$user_home" ] && [ -r "$user_home/.Xauthority" ] && export XAUTHORITY="$user_home/.Xauthority"
fi
if ! x_reachable; then
  echo "No window: root cannot open the display $DISPLAY (no X server there, or root may not use it: allow it with xhost +si:localuser:root, then run sudo make demo again)."
  exit "$status"
fi
if ! x_reachable lan_host; then
  echo "No window: the display $DISPLAY cannot be reached from inside the test LAN (a display over the network, such as ssh -X, is not)."
  exit "$status"
fi

echo
echo "Opening the window inside the test LAN: type the password $password and click Search;"
echo "it finds the same $total cameras (the one that refuses connections is reported in a message box)."
echo "Close the window, or press Ctrl+C here, to end the demo."
window_log="$LAN_DIR/window.log"
# No session bus for the window.  Root under sudo has none, and Qt's D-Bus
# library would then start one (dbus-launch --autolaunch, where dbus-x11 is
# installed): a dbus-launch and a dbus-daemon of root that outlive the window
# and keep the deleted namespace alive.  An address that no bus listens on
# stops that; the window needs no bus.  The path lies in the demo's own
# folder, which only root may write, so nothing else can answer there.
DBUS_SESSION_BUS_ADDRESS="unix:path=$LAN_DIR/no-session-bus" QT_QPA_PLATFORM=xcb \
  lan_host_bg "$search" >"$window_log" 2>&1
wait "$LAN_LAST_PID"
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "The window ended with status $rc:"
  tail -n 20 "$window_log"
  status=1
else
  echo "The window was closed."
fi
exit "$status"
