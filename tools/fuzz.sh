#!/bin/sh
# Longer fuzzing runs. Builds the fuzzers (clang, ASan+UBSan, libFuzzer) and runs
# each for the given time on a scratch copy of its corpus; the source tree is never
# written. A failing input is kept and its path printed, and the script then exits 1.
#
#   tools/fuzz.sh [seconds] [name...]
#     seconds  run time of each fuzzer (default 300)
#     name     url, form_urlencoded, json, deeplink (default: all four, one after another)
#   CORVAN_FUZZ_BUILD_DIR  build directory (default build-asan, as tools/test.sh makes it)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-300}
[ $# -gt 0 ] && shift
names=${*:-url form_urlencoded json deeplink}
build=${CORVAN_FUZZ_BUILD_DIR:-build-asan}
case $seconds in *[!0-9]* | '') echo "usage: $0 [seconds] [name...]" >&2; exit 2 ;; esac

if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
  echo "$build was configured without clang; remove it or set CORVAN_FUZZ_BUILD_DIR" >&2
  exit 2
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCORVAN_SANITIZE=ON -DCORVAN_FUZZ=ON -DCORVAN_WERROR=ON \
  -DCORVAN_GTK=OFF -DCORVAN_E2E=OFF >/dev/null
targets=""
for name in $names; do
  [ -d "tests/fuzz/corpus/$name" ] || { echo "no fuzzer named $name" >&2; exit 2; }
  targets="$targets ${name}_fuzzer"
done
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets

bin=$(cd "$build/tests/fuzz" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvan-fuzz.XXXXXX")
failed=""
for name in $names; do
  work="$scratch/$name"
  mkdir -p "$work/artifacts"
  cp -R "tests/fuzz/corpus/$name" "$work/corpus"
  echo "== ${name}_fuzzer for ${seconds}s"
  if ! (cd "$work" && "$bin/${name}_fuzzer" \
          -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
          -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log.txt" 2>&1); then
    failed="$failed $name"
    tail -n 40 "$work/log.txt"
    echo "${name}_fuzzer FAILED; input: $(ls "$work"/artifacts/*), log: $work/log.txt"
  else
    grep -E '(DONE|^stat::(number_of_executed_units|new_units_added))' "$work/log.txt" || true
  fi
done

if [ -n "$failed" ]; then
  echo "fuzzers that failed:$failed (scratch directory kept: $scratch)"
  exit 1
fi
rm -rf "$scratch"
echo "all fuzzers ran ${seconds}s each without a failure: $names"
