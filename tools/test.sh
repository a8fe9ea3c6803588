#!/bin/sh
# Sets up the machine, builds the program and its tests, and runs every test:
# the normal build, then the unit tests again under ASan+UBSan.
set -eu
cd "$(dirname "$0")/.."
./tools/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCORVAN_SANITIZE=ON -DCORVAN_GTK=OFF -DCORVAN_E2E=OFF
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
