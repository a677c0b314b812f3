#!/usr/bin/env bash
# norva-search at its door, as a terminal user meets it: --help and
# --version answer on standard output without opening the window, a wrong
# option or argument gets one line and status 2, and without a graphical
# session one line says so and points to norva-discover (status 1) instead
# of Qt's abort.  Nothing opens a window or sends anything.
#
#   test_command_line.sh NORVA_SEARCH
program="${1:?usage: $0 NORVA_SEARCH}"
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
