#!/bin/sh
# Installs every Debian package that building, running and testing the program needs.
# Names are version-independent (libclang-rt-dev follows the release's default clang),
# so that one list serves Debian 12 and 13 alike; a name that the release does not have
# is reported and passed over instead of stopping the set-up. libgl1-mesa-dri (only
# recommended by the web engine) is Mesa's software GL, on which the tests and benchmarks
# run the engine's GPU path. python3-websockets serves the live market's feed to the
# end-to-end tests and benchmarks (the standard library has no WebSocket server).
set -eu
packages="
  build-essential cmake ninja-build pkg-config git python3 ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev
  nlohmann-json3-dev libicu-dev libbrotli-dev libsystemd-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang libclang-rt-dev
  xvfb xauth openbox xdotool wmctrl x11-utils x11-apps iproute2
  libgl1-mesa-dri
  dbus dbus-bin dbus-daemon
  python3-websockets
  bubblewrap xdg-dbus-proxy xdg-utils
  desktop-file-utils appstream lintian valgrind apparmor
  apt-utils gpg gpg-agent
"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
known=""
for p in $missing; do
  if apt-cache show "$p" >/dev/null 2>&1; then
    known="$known $p"
  else
    echo "setup.sh: this release has no package $p; going on without it" >&2
  fi
done
[ -z "$known" ] && exit 0
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends $known
