#!/bin/sh
# Sets up the machine, builds the program and its tests, and runs every test:
# the normal build, then the unit tests again under ASan+UBSan with the fuzzers.
# The sanitizer build compiles while the normal build's tests run: most of those
# tests wait on windows and pages, so the two share the machine well.
set -eu
cd "$(dirname "$0")/.."
./tools/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"

# One clang build with ASan+UBSan and libFuzzer: the unit and conformance tests under
# the sanitizers, then each fuzzer for a short run (ctest label "fuzz").
# A build-asan left from a gcc build cannot switch compilers in place.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCORVAN_SANITIZE=ON -DCORVAN_FUZZ=ON \
  -DCORVAN_GTK=OFF -DCORVAN_E2E=OFF
# At a lower priority, so that the end-to-end tests' windows and pages keep up.
nice -n 10 cmake --build build-asan -j "$jobs" >build-asan/build.log 2>&1 &
asan_build=$!
stop_asan_build() { kill "$asan_build" 2>/dev/null || true; }
trap stop_asan_build EXIT

# The end-to-end modules spend most of their time waiting, so more of them run at
# once than there are cores.
status=0
ctest --test-dir build --output-on-failure -j "$((jobs * 2))" || status=$?

asan_status=0
wait "$asan_build" || asan_status=$?
trap - EXIT
if [ "$asan_status" -ne 0 ]; then
  cat build-asan/build.log
  echo "test.sh: the ASan+UBSan build failed" >&2
  exit "$asan_status"
fi
ctest --test-dir build-asan --output-on-failure -j "$jobs" || status=$?
exit "$status"
