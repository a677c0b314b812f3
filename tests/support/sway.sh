# shellcheck shell=bash
# A headless Wayland session for the tests (sway, which runs without a
# screen and answers questions about its windows), and what it says of a
# program's window: its title and the app id that ties it to its desktop
# entry.  Used by the desktop tests on this machine and by the clean-root
# package test inside a fresh Debian root.
#
#   . tests/support/sway.sh
#   session=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$dir")
#   sway_start "$dir" "$dir" "$log" "${session[@]}" || ...   # sets SWAY_PID, SWAY_DISPLAY, SWAY_IPC
#   session+=(WAYLAND_DISPLAY="$SWAY_DISPLAY" SWAYSOCK="$SWAY_IPC")
#   sway_window "$pid" "${session[@]}"                       # NORVA SearchTool|com.norva...|xdg_shell|True
#
# sway refuses to run as root: the session's command line runs it as an
# ordinary user (chroot --userspec, setpriv).

# sway_start HOST_DIR DIR LOG SESSION...: sway, headless, without XWayland
# and drawing in memory, started through the command line SESSION... (a
# program of the session: its user, XDG_RUNTIME_DIR=DIR, the user's own 0700
# folder).  HOST_DIR is DIR as this script reaches it (the same folder, or
# below a chroot's root); sway's config is written there.  Sets SWAY_PID
# (which the caller ends) and, once sway's Wayland and IPC sockets are
# there, SWAY_DISPLAY (the Wayland display's name) and SWAY_IPC (the IPC
# socket's path in the session); returns 1 when they have not appeared after
# 10 s or sway ended, its log in LOG.
sway_start() {
  local host_dir="$1" dir="$2" log="$3" f
  shift 3
  printf 'xwayland disable\n' >"$host_dir/sway.config"
  chmod 644 "$host_dir/sway.config"
  "$@" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$dir/sway.config" \
    >"$log" 2>&1 </dev/null &
  SWAY_PID=$!
  SWAY_DISPLAY=""
  SWAY_IPC=""
  for _ in $(seq 100); do
    for f in "$host_dir"/wayland-[0-9]*; do [ -S "$f" ] && SWAY_DISPLAY="$(basename "$f")"; done
    for f in "$host_dir"/sway-ipc.*.sock; do [ -S "$f" ] && SWAY_IPC="$dir/$(basename "$f")"; done
    [ -n "$SWAY_DISPLAY" ] && [ -n "$SWAY_IPC" ] && return 0
    kill -0 "$SWAY_PID" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

# sway_window PID SESSION...: "title|app_id|shell|visible" of the window of
# the process PID in sway's tree, as swaymsg reads it through SESSION...
# (with WAYLAND_DISPLAY and SWAYSOCK); nothing while it has none.
sway_window() {
  local pid="$1"
  shift
  "$@" swaymsg -t get_tree -r 2>/dev/null | python3 -c '
import json, sys
def nodes(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from nodes(child)
try:
    tree = json.load(sys.stdin)
except ValueError:
    sys.exit(0)
for node in nodes(tree):
    if node.get("pid") == int(sys.argv[1]) and node.get("type") in ("con", "floating_con"):
        print(node.get("name"), node.get("app_id"), node.get("shell"), node.get("visible"), sep="|")
' "$pid"
}

# sway_wait_window PID SESSION...: sway_window once the process PID has a
# window, within 10 s; nothing when it has none by then or has ended.
sway_wait_window() {
  local pid="$1" window=""
  for _ in $(seq 100); do
    window="$(sway_window "$@")"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  printf '%s' "$window"
}
