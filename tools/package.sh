#!/bin/sh
# Builds the Debian package corvan-exchange_0.5.0_<arch>.deb in build-package/ (or the
# directory in CORVAN_PACKAGE_BUILD_DIR). Extra arguments go to cmake, for example
#   tools/package.sh -DCORVAN_SITE_ORIGIN=https://exchange.example.com
# for a release build (which leaves the demo site out).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVAN_PACKAGE_BUILD_DIR:-$root/build-package}
jobs=${CORVAN_JOBS:-2}

"$root/tools/setup.sh"
# RelWithDebInfo: optimised; CPack strips the debug information from the package.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr "$@"
cmake --build "$build" -j "$jobs"
(cd "$build" && cpack -G DEB)
ls "$build"/*.deb
