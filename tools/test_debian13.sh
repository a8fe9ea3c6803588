#!/bin/sh
# The part of the test command that proves Debian 13 ("trixie"): run inside its root
# (tools/test.sh calls it through tools/debian13.sh --setup). Builds the program with
# that release's compiler, warnings as errors, in build-debian13, apart from the
# Debian 12 build; then runs the unit tests, the end-to-end modules whose behaviour
# follows the web engine's version (downloads, notification permission, reload and
# zoom keys, pop-outs' first drawing on both painting paths, links and sounds, frames
# of other origins, timers of minimized windows), and the packaging tests (a
# lintian-clean .deb that depends on this release's own package names). Every step
# runs even when one before it failed to test; a failed build ends it. Exit status: 0
# when all passed.
set -u
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
build=build-debian13
release_tests='^(e2e_test_(downloads|notifications|reload_zoom|popout_windows|links|frames|hidden_timers)|e2e_(gpu_)?test_first_look|packaging_.*)$'

# The normal build's optimisation and warnings, without its debug information, which
# takes a third of the compile time and proves nothing about the release.
# The compiler cache lives in the root, beside that release's compiler.
. ./tools/compiler_cache.sh
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCORVAN_BENCH=OFF -DCORVAN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  $compiler_cache || exit 1
cmake --build "$build" -j "$jobs" || exit 1
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L '^unit$' || status=1
# The e2e modules mostly wait on windows and pages: more run at once than cores. In a
# network namespace of its own with only its loopback up: the packaging test serves the
# demo site on its fixed port, as the Debian 12 tests beside it do. The AppArmor
# and apt channel packaging tests run Debian 13's parser and apt from outside, in a
# root of their own.
unshare --net sh -c 'ip link set lo up && exec "$@"' sh \
  ctest --test-dir "$build" --output-on-failure -j "$((jobs * 2))" --repeat until-pass:2 -R "$release_tests" \
  -E '^packaging_(apparmor|apt_channel)$' || status=1
exit "$status"
