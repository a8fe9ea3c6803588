#!/bin/sh
# Runs a command of the project inside a Debian 12 ("bookworm") root, as
# tools/debian13.sh does for Debian 13 (the same options), so that what depends on
# the release (AppArmor 3's parser, for one) is tested whatever the machine runs.
# The root is kept at $CORVAN_DEBIAN12_ROOT (default /var/cache/corvan-exchange/debian12).
set -eu
CORVAN_DEBIAN_SUITE=bookworm
CORVAN_DEBIAN13_ROOT=${CORVAN_DEBIAN12_ROOT:-/var/cache/corvan-exchange/debian12}
export CORVAN_DEBIAN_SUITE CORVAN_DEBIAN13_ROOT
exec "$(dirname "$0")/debian13.sh" "$@"
