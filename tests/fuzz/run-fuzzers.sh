#!/usr/bin/env bash
# Builds every libFuzzer target in a clang build directory of its own and
# runs each one (or the ones named) for a bounded time.  Exit status 0 when
# every fuzzer ran its time without a finding; otherwise the status of the
# first that failed.
#
#   tests/fuzz/run-fuzzers.sh [seconds per target] [fuzz_NAME...]   (default 20, all)
#   tests/fuzz/run-fuzzers.sh --build-only
#
# Environment: NORVA_FUZZ_BUILD_DIR (default <source>/build-fuzz),
# CC / CXX (default clang / clang++), NORVA_FUZZ_JOBS (build jobs, default 1).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${NORVA_FUZZ_BUILD_DIR:-$source_dir/build-fuzz}
build_only=no
[[ ${1:-} == --build-only ]] && { build_only=yes; shift; }
seconds=${1:-20}
[[ $# -gt 0 ]] && shift
only=("$@")
jobs=${NORVA_FUZZ_JOBS:-1}

case $seconds in
  ''|*[!0-9]*) echo "run-fuzzers: seconds must be a whole number" >&2; exit 2 ;;
esac

if ! command -v "${CXX:-clang++}" >/dev/null 2>&1; then
  echo "run-fuzzers: skipped, no ${CXX:-clang++} (libFuzzer needs clang)" >&2
  exit 77
fi

# Fuzzers named on the command line that are built already run as they are:
# ctest runs them side by side after its one build (fuzz.build), and two
# configure runs in one build folder at once would trip over each other.
built=yes
for name in "${only[@]}"; do [[ -x $build_dir/tests/fuzz/$name ]] || built=no; done
if [[ $build_only == yes || ${#only[@]} -eq 0 || $built == no ]]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$source_dir" -B "$build_dir" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVA_FUZZ=ON >/dev/null
  echo "== building the fuzzers with $("${CXX:-clang++}" --version | head -1)"
  cmake --build "$build_dir" -j"$jobs" --target norva_fuzzers
fi
[[ $build_only == yes ]] && exit 0

status=0
shopt -s nullglob
for src in "$source_dir"/tests/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  [[ ${#only[@]} -eq 0 || " ${only[*]} " == *" $name "* ]] || continue
  binary=$build_dir/tests/fuzz/$name
  corpus=$build_dir/tests/fuzz/corpus/$name
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
  if [[ -f $build_dir/tests/fuzz/$name.dict ]]; then
    args+=(-dict="$build_dir/tests/fuzz/$name.dict")
  fi
  echo "== $name: ${seconds}s"
  # The corpus grows in the build directory and is reused by the next run;
  # a crash leaves its input in the build directory as crash-*.
  if ! (cd "$build_dir/tests/fuzz" && "$binary" "${args[@]}" "$corpus"); then
    echo "== $name: FAILED" >&2
    [[ $status -ne 0 ]] || status=1
  fi
done
exit $status
