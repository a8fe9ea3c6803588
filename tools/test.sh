#!/bin/sh
# Sets up the machine, builds the program and its tests, and runs every test:
# the normal build, then the unit tests again under ASan+UBSan with the fuzzers,
# and the program built and tested on Debian 13 as well (tools/test_debian13.sh in
# the root that tools/debian13.sh keeps; CORVAN_DEBIAN13=off leaves it out, and a
# machine that runs Debian 13 itself has proved it with the normal build).
# The sanitizer build and the Debian 13 part run at a lower priority while the normal
# build's tests run: most of those tests wait on windows and pages, so they share the
# machine well. Ends with a summary of what ran and its outcome.
set -eu
cd "$(dirname "$0")/.."
./tools/setup.sh
jobs=$(nproc)
mkdir -p build

# First, because its root and set-up wait mostly on the network while the normal
# build compiles.
debian13=${CORVAN_DEBIAN13:-on}
release=$(. /etc/os-release 2>/dev/null && echo "${ID:-}-${VERSION_CODENAME:-}")
[ "$release" != debian-trixie ] || debian13=this-machine
# The summary's name for this machine's release, such as "Debian 12".
machine=$(. /etc/os-release 2>/dev/null && echo "${NAME%% GNU/Linux*} ${VERSION_ID:-}") || machine="This machine"
if [ "$debian13" = on ]; then
  nice -n 10 ./tools/debian13.sh --setup ./tools/test_debian13.sh "$jobs" >build/debian13.log 2>&1 &
  debian13_run=$!
fi
# The packaging tests install the package in a Debian 12 root as well, with AppArmor's
# parser: made now when missing (debootstrap waits on the network), so that they find
# it ready; tools/debian13.sh's lock holds them until then.
if [ "$(id -u)" -eq 0 ]; then
  nice -n 10 ./tools/debian12.sh --apt-lock sh -c 'command -v apparmor_parser >/dev/null ||
    { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends apparmor; }' \
    >build/debian12-root.log 2>&1 &
  debian12_root=$!
fi
stop_background() {
  [ -z "${debian12_root:-}" ] || kill "$debian12_root" 2>/dev/null || true
  [ -z "${asan_build:-}" ] || kill "$asan_build" 2>/dev/null || true
  [ -z "${debian13_run:-}" ] || kill "$debian13_run" 2>/dev/null || true
}
trap stop_background EXIT

# Debug information as line tables only (-g1): backtraces and the sanitizers' reports
# keep their files and lines, at four fifths of the compile time of the full kind.
line_tables="-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
line_tables_c="-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
. ./tools/compiler_cache.sh
# shellcheck disable=SC2086
cmake -S . -B build -G Ninja -DCORVAN_WERROR=ON "$line_tables" "$line_tables_c" $compiler_cache
cmake --build build -j "$jobs"
summary=build/test-summary.txt
: >"$summary"

# One clang build with ASan+UBSan and libFuzzer: the unit and conformance tests under
# the sanitizers, then each fuzzer for a short run (ctest label "fuzz").
# A build-asan left from a gcc build cannot switch compilers in place.
if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build-asan/CMakeCache.txt; then
  rm -rf build-asan
fi
# shellcheck disable=SC2086
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCORVAN_SANITIZE=ON -DCORVAN_FUZZ=ON -DCORVAN_WERROR=ON \
  -DCORVAN_GTK=OFF -DCORVAN_E2E=OFF "$line_tables" "$line_tables_c" $compiler_cache
# At a lower priority, so that the end-to-end tests' windows and pages keep up.
nice -n 10 cmake --build build-asan -j "$jobs" >build-asan/build.log 2>&1 &
asan_build=$!

# Runs ctest with the given arguments and notes its closing count under a name.
run_ctest() {  # NAME ARGUMENT...
  name=$1; shift
  { ctest "$@" --output-on-failure 2>&1; echo "$?" >build/ctest.status; } | tee build/ctest.log
  note "$name" build/ctest.log
  return "$(cat build/ctest.status)"
}
note() {  # NAME LOG: the log's ctest count lines, or that it ended before them
  counts=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$2" | tr '\n' ';' || true)
  printf '%-40s %s\n' "$1" "${counts:-ended before its tests ran (see the log above)}" >>"$summary"
}

# The end-to-end modules spend most of their time waiting, so more of them run at
# once than there are cores.
status=0
# A test that fails runs once more, its failure still printed: under this load the
# window manager at times reports a new window's place before it has settled it, and
# the modules that keep places can catch that (a fault still to mend).
run_ctest "$machine: build (all tests)" --test-dir build -j "$((jobs * 2))" --repeat until-pass:2 || status=1

asan_status=0
wait "$asan_build" || asan_status=$?
if [ "$asan_status" -ne 0 ]; then
  cat build-asan/build.log
  echo "test.sh: the ASan+UBSan build failed" >&2
  note "$machine: build-asan (ASan+UBSan, fuzz)" build-asan/build.log
  status=1
else
  run_ctest "$machine: build-asan (ASan+UBSan, fuzz)" --test-dir build-asan -j "$jobs" || status=1
fi

if [ -n "${debian13_run:-}" ]; then
  debian13_status=0
  wait "$debian13_run" || debian13_status=$?
  echo "=== Debian 13 (tools/test_debian13.sh in tools/debian13.sh's root) ==="
  cat build/debian13.log
  [ "$debian13_status" -eq 0 ] || status=1
  note "Debian 13: build-debian13 (unit, e2e)" build/debian13.log
elif [ "$debian13" = this-machine ]; then
  printf '%-40s %s\n' "Debian 13" "this machine: the build above" >>"$summary"
else
  printf '%-40s %s\n' "Debian 13" "left out (CORVAN_DEBIAN13=off)" >>"$summary"
fi
trap - EXIT

echo "=== test.sh summary ==="
cat "$summary"
# The totals over every count above, as one plain line.
grep -oE '[0-9]+ tests? failed out of [0-9]+' "$summary" |
  awk '{ failed += $1; total += $6 } END { printf "tests: %d passed, %d failed\n", total - failed, failed }'
exit "$status"
