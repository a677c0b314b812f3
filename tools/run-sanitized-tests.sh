#!/usr/bin/env bash
# Builds the logic library and its unit tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build directory of their own and runs them.
#   tools/run-sanitized-tests.sh BUILD_DIR [--build-only] [sanitizers]   (default address,undefined)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$1"
shift
build_only=no
[[ ${1:-} == --build-only ]] && { build_only=yes; shift; }
sanitizers="${1:-address,undefined}"
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DNORVA_SANITIZE="$sanitizers" >/dev/null
echo "== building the unit tests with $sanitizers"
cmake --build "$build_dir" -j"${NORVA_SANITIZE_JOBS:-2}" --target norva_unit_tests
[[ $build_only == yes ]] && exit 0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build_dir/tests/norva_unit_tests" --gtest_brief=1
