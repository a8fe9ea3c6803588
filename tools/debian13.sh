#!/bin/sh
# Runs a command of the project inside a Debian 13 ("trixie") root, so that the
# current Debian release is built and tested on a Debian 12 machine as well.
#
#   tools/debian13.sh [--setup] [--apt-lock] [command [argument...]]   (default: a shell)
#
#   --setup     first run the project's set-up script (tools/setup.sh) in the root
#   --apt-lock  run the command holding the root's apt lock (for a command that
#               installs packages there)
#
# Every use of apt or dpkg in the root holds /var/lib/apt/corvan-apt.lock there, so
# that developers who install packages in the one root at the same time take turns;
# --setup and --apt-lock take it.
#
# The root is kept between runs at $CORVAN_DEBIAN13_ROOT (default
# /var/cache/corvan-exchange/debian13) and is made with debootstrap from Debian's
# archive when missing. The command runs in the project's own directory, at the same
# path as outside (the folder that holds the project is bound in whole, so a sibling
# such as ../shared is there too), as root, in a mount namespace of its own with a
# fresh /tmp and /run. The root itself is a mount point there, which bubblewrap needs.
# Needs root; the project's packages are installed in the root by its own set-up
# script (tools/setup.sh) when a command needs them.
#
# With CORVAN_DEBIAN_OVERLAY=DIR the command sees the root through an overlay: what it
# changes goes to DIR (kept there, so that later commands given the same DIR see it)
# and the kept root stays as it was. Packages can then be installed and removed for a
# test without the lock that guards the kept root's package database.
# CORVAN_DEBIAN_BIND=DIR[:DIR...] binds further directories in at the same paths, for
# a command that works on files outside the project's parent folder (a build directory
# in /tmp, say, which the root would otherwise see as its own fresh /tmp).
# tools/debian12.sh runs this script for a Debian 12 root (CORVAN_DEBIAN_SUITE).
set -eu

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E "$0" "$@"
fi

project=$(cd "$(dirname "$0")/.." && pwd)
top=$(dirname "$project")
root=${CORVAN_DEBIAN13_ROOT:-/var/cache/corvan-exchange/debian13}
suite=${CORVAN_DEBIAN_SUITE:-trixie}
overlay=${CORVAN_DEBIAN_OVERLAY:-}
binds=${CORVAN_DEBIAN_BIND:-}
mirror=${CORVAN_DEBIAN_MIRROR:-http://deb.debian.org/debian}

make_root() {
  command -v debootstrap >/dev/null 2>&1 || {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >&2 ||
      { apt-get update -q >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >&2; }
  }
  rm -rf "$root.new"
  mkdir -p "$(dirname "$root")"
  debootstrap --variant=minbase "$suite" "$root.new" "$mirror" >&2
  # No service starts inside the root when a package is installed there.
  printf '#!/bin/sh\nexit 101\n' >"$root.new/usr/sbin/policy-rc.d"
  chmod 755 "$root.new/usr/sbin/policy-rc.d"
  mv "$root.new" "$root"
}

# One maker at a time: runs that start together wait for the first one's root.
mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
[ -x "$root/bin/sh" ] || make_root
flock -u 9
exec 9>&-

setup=false apt_lock=false
while [ "$#" -gt 0 ]; do
  case "$1" in
    --setup) setup=true ;;
    --apt-lock) apt_lock=true ;;
    *) break ;;
  esac
  shift
done
[ "$#" -gt 0 ] || set -- /bin/bash
lock=/var/lib/apt/corvan-apt.lock
if "$apt_lock"; then set -- flock "$lock" "$@"; fi
# The set-up script installs only what is missing: a kept root costs a look.
if "$setup"; then
  set -- sh -c 'flock "$0" "$1" && shift && exec "$@"' "$lock" "$project/tools/setup.sh" "$@"
fi
if [ -n "$overlay" ]; then
  mkdir -p "$overlay/changes" "$overlay/work"
  overlay=$(cd "$overlay" && pwd)
fi
old_ifs=$IFS
IFS=:
for dir in $binds; do
  case "$dir" in
    /*) [ -d "$dir" ] || { echo "$0: CORVAN_DEBIAN_BIND: $dir is not a directory" >&2; exit 2; } ;;
    *) echo "$0: CORVAN_DEBIAN_BIND: $dir is not an absolute path" >&2; exit 2 ;;
  esac
done
IFS=$old_ifs
case "$(pwd)/" in
  "$top"/*) workdir=$(pwd) ;;
  *) workdir=$project ;;
esac

# Inside the namespace: the mounts, then the command in the chroot.
exec unshare --mount --propagation private /bin/sh -eu -c '
  root=$1 top=$2 workdir=$3 overlay=$4 binds=$5; shift 5
  if [ -n "$overlay" ]; then
    # Over the root itself, whose files it still reads.
    mount -t overlay overlay \
      -o "lowerdir=$root,upperdir=$overlay/changes,workdir=$overlay/work" "$root"
  else
    mount --bind "$root" "$root"
  fi
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  mount -t tmpfs -o mode=755 tmpfs "$root/run"
  mkdir -p "$root/run/lock" "$root$top"
  mount --rbind "$top" "$root$top"
  # After /tmp and the project: a directory below either is bound over what they show.
  IFS=:
  for dir in $binds; do
    mkdir -p "$root$dir"
    mount --rbind "$dir" "$root$dir"
  done
  unset IFS
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  exec chroot "$root" /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" CI="${CI:-}" \
    /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$workdir" "$@"
' corvan-debian "$root" "$top" "$workdir" "$overlay" "$binds" "$@"
