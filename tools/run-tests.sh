#!/usr/bin/env bash
# Runs the tests of a build folder with ctest and passes its exit status on.
# As an ordinary user the tests that need root skip; the last line then says
# how many, and how to run them.
#
#   tools/run-tests.sh BUILD_DIR [ctest options...]
set -uo pipefail
build="${1:?usage: $0 BUILD_DIR [ctest options...]}"
shift
log="$(mktemp "${TMPDIR:-/tmp}/norva-ctest.XXXXXX")"
trap 'rm -f "$log"' EXIT
(cd "$build" && ctest "$@") | tee "$log"
status=${PIPESTATUS[0]}
skipped=$(grep -c '(Skipped)$' "$log")
if [ "$(id -u)" -ne 0 ] && [ "$skipped" -gt 0 ]; then
  echo "$skipped tests skipped for lack of root (network namespaces, file capabilities, a clean Debian root): sudo make test runs them"
fi
exit "$status"
