# shellcheck shell=bash
# The checks of the test scripts: each prints "ok   - WHAT" or "FAIL - WHAT",
# and the script ends with the result of them all.
#
#   . tests/support/checks.sh
#   check "the file is there" test -f "$file"
#   wait_for "the window" xdotool search --name X   # up to ten seconds
#   checks_result            # 0 when every check passed; exit with it

CHECK_FAILURES=0

# check DESCRIPTION COMMAND...: runs COMMAND and records a failure.
check() {
  local what="$1"
  shift
  if "$@"; then
    echo "ok   - $what"
  else
    echo "FAIL - $what"
    CHECK_FAILURES=$((CHECK_FAILURES + 1))
  fi
}

# wait_for WHAT COMMAND...: COMMAND succeeds within ten seconds.
wait_for() {
  local what="$1"
  shift
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  echo "  gave up waiting for $what" >&2
  return 1
}

# The exit status of a test: 0 when every check passed.
checks_result() {
  if [ "$CHECK_FAILURES" -eq 0 ]; then
    echo "all checks passed"
    return 0
  fi
  echo "$CHECK_FAILURES check(s) failed"
  return 1
}
