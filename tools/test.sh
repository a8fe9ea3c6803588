#!/bin/sh
# Sets up the machine, builds the program and its tests, and runs every test:
# the normal build, then the unit tests again under ASan+UBSan with the fuzzers.
set -eu
cd "$(dirname "$0")/.."
./tools/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# One clang build with ASan+UBSan and libFuzzer: the unit and conformance tests under
# the sanitizers, then each fuzzer for a short run (ctest label "fuzz").
# A build-asan left from a gcc build cannot switch compilers in place.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCORVAN_SANITIZE=ON -DCORVAN_FUZZ=ON \
  -DCORVAN_GTK=OFF -DCORVAN_E2E=OFF
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
