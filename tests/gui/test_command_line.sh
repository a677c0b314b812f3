#!/usr/bin/env bash
# norva-search at its door, as a terminal user meets it: --help and
# --version answer on standard output without opening the window, a wrong
# option or argument gets one line and status 2, and without a graphical
# session, or with one whose display is gone (a DISPLAY left from an ssh
# session, a WAYLAND_DISPLAY whose compositor ended), one line says so and
# points to norva-discover (status 1) instead of Qt's abort and core dump;
# a platform that needs no display (offscreen) still starts the window.
# Nothing is sent.
#
#   test_command_line.sh NORVA_SEARCH
program="$(realpath "${1:?usage: $0 NORVA_SEARCH}")"
. "$(dirname "$0")/../support/checks.sh"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# ARGS | status | standard output holds ("": empty) | standard error holds ("-": empty)
while IFS='|' read -r args status stdout stderr; do
  # shellcheck disable=SC2086 # ARGS is a list of words
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$program" $args >"$out/stdout" 2>"$out/stderr"
  rc=$?
  check "norva-search $args: status $status" test "$rc" -eq "$status"
  if [ -z "$stdout" ]; then
    check "norva-search $args: nothing on standard output" test ! -s "$out/stdout"
  else
    check "norva-search $args: standard output holds '$stdout'" grep -qF -- "$stdout" "$out/stdout"
  fi
  if [ "$stderr" = "-" ]; then
    check "norva-search $args: nothing on standard error" test ! -s "$out/stderr"
  else
    check "norva-search $args: one line on standard error: '$stderr'" \
      bash -c "[ \$(wc -l <'$out/stderr') -eq 1 ] && grep -qF -- \"\$1\" '$out/stderr'" _ "$stderr"
  fi
done <<'CASES'
--help|0|Usage: norva-search [options]|-
-h|0|-V, --version|-
--version|0|norva-search 1.|-
-V|0|norva-search 1.|-
--bogus|2||norva-search: Unknown option 'bogus'. (norva-search --help tells more)
extra|2||norva-search: unexpected argument 'extra' (norva-search --help tells more)
|1||norva-search: the window needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); search from a terminal with norva-discover
CASES

# --- A display that is set but not there ----------------------------------
# An X display number that no server has on this machine (neither its
# socket file nor its abstract socket), and a runtime folder of the test's
# own with the socket a Wayland compositor leaves behind when it ends.
x=77
while [ -e "/tmp/.X11-unix/X$x" ] || grep -q "@/tmp/.X11-unix/X$x\$" /proc/net/unix 2>/dev/null; do x=$((x + 1)); done
mkdir -m 700 "$out/run"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$out/run/wayland-gone"
tail="; search from a terminal with norva-discover"
# ENVIRONMENT | ARGS | the line ("": the window starts and runs until ended)
while IFS='|' read -r environment args line; do
  environment="${environment//@X@/$x}"
  args="${args//@X@/$x}"
  line="${line//@X@/$x}"
  what="${environment:-no display}${args:+ norva-search $args}"
  # shellcheck disable=SC2086 # ENVIRONMENT and ARGS are lists of words
  # In the test's folder, where a core file would land; $pid is timeout's,
  # which hands our SIGTERM on to the window.
  (cd "$out" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
    HOME="$out" XDG_RUNTIME_DIR="$out/run" $environment timeout 10 "$program" $args >"$out/stdout" 2>"$out/stderr") &
  pid=$!
  if [ -n "$line" ]; then
    wait "$pid"
    rc=$?
    check "$what: status 1 (no abort: $rc)" test "$rc" -eq 1
    check "$what: one line on standard error: '$line$tail'" \
      bash -c "[ \$(wc -l <'$out/stderr') -eq 1 ] && grep -qxF -- \"\$1\" '$out/stderr'" _ "$line$tail"
    check "$what: no word of Qt's abort" bash -c "! grep -qiE 'reinstall|abort|platform plugin' '$out/stderr'"
    check "$what: no core file" bash -c "! ls '$out'/core* >/dev/null 2>&1"
    check "$what: nothing on standard output" test ! -s "$out/stdout"
  else
    sleep 2
    alive=no
    kill -0 "$pid" 2>/dev/null && alive=yes
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    check "$what: the window starts (still running after 2 s)" test "$alive" = yes
    [ "$alive" = yes ] || sed 's/^/  said: /' "$out/stderr"
  fi
done <<'CASES'
DISPLAY=:@X@||norva-search: the window cannot open the X display :@X@ (DISPLAY)
DISPLAY=:@X@.0||norva-search: the window cannot open the X display :@X@.0 (DISPLAY)
DISPLAY=unix:@X@||norva-search: the window cannot open the X display unix:@X@ (DISPLAY)
WAYLAND_DISPLAY=wayland-77||norva-search: the window cannot open the Wayland display wayland-77 (WAYLAND_DISPLAY)
WAYLAND_DISPLAY=wayland-gone||norva-search: the window cannot open the Wayland display wayland-gone (WAYLAND_DISPLAY)
DISPLAY=:@X@ WAYLAND_DISPLAY=wayland-gone||norva-search: the window cannot open the X display :@X@ (DISPLAY) nor the Wayland display wayland-gone (WAYLAND_DISPLAY)
DISPLAY=:@X@ XDG_SESSION_TYPE=wayland||norva-search: the window cannot open the X display :@X@ (DISPLAY) nor the Wayland display wayland-0 (WAYLAND_DISPLAY is not set)
DISPLAY=:@X@ QT_QPA_PLATFORM=xcb||norva-search: the window cannot open the X display :@X@ (DISPLAY)
WAYLAND_DISPLAY=wayland-gone QT_QPA_PLATFORM=wayland||norva-search: the window cannot open the Wayland display wayland-gone (WAYLAND_DISPLAY)
|-platform xcb|norva-search: the window cannot open the X display (DISPLAY is not set)
|-display :@X@|norva-search: the window cannot open the X display :@X@ (-display)
DISPLAY=:@X@ QT_QPA_PLATFORM=offscreen||
DISPLAY=:@X@|-platform offscreen|
WAYLAND_DISPLAY=wayland-gone|-platform offscreen|
CASES

# The window holds the admin password: it can be neither dumped nor traced
# by the user's other processes.  The /proc files of a process that cannot
# be dumped belong to root whatever its user, so the window runs as nobody
# (from a copy that nobody may run) and its files are looked at.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
  chmod 755 "$out"
  cp "$program" "$out/norva-search"
  QT_QPA_PLATFORM=offscreen HOME="$out" XDG_RUNTIME_DIR="$out" \
    setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$out/norva-search" >/dev/null 2>&1 &
  pid=$!
  sleep 2
  owner=$(stat -c %U "/proc/$pid/status" 2>/dev/null)
  user=$(awk '/^Uid:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  check "the window runs as nobody for the check (uid $user)" test "$user" = "$(id -u nobody)"
  check "the window cannot be dumped (its /proc files belong to $owner)" test "$owner" = root
else
  echo "skip: the dump check runs as root"
fi
checks_result
