#!/bin/sh
# Publishes Debian packages in the exchange's apt repository: a tree of plain files
# that any static web server can serve, in the layout apt reads (dists/, pool/).
#
#   tools/publish_apt.sh --repo DIR --key KEY [--suite SUITE] [--component COMPONENT]
#                        [--origin NAME] [--valid-days DAYS] PACKAGE.deb...
#
#   --repo        the repository tree, made when missing; the packages published there
#                 before stay (so that apt can still go back to an earlier version)
#   --key         the signing key, as gpg names it (fingerprint), in the GnuPG home
#                 of GNUPGHOME or ~/.gnupg; the package's CORVAN_APT_KEY is its public
#                 part (gpg --export KEY)
#   --suite       default "stable"; --component: default "main" (the suite and
#                 component of the build setting CORVAN_APT_REPOSITORY)
#   --origin      the Release file's Origin and Label, which apt shows and pinning
#                 and unattended upgrades match on; default "Corvan"
#   --valid-days  the Release file expires after that many days (apt then refuses it
#                 until a new one is published, which stops a mirror from holding
#                 back updates unnoticed); default: it never expires
#
# A package goes to pool/<component>/<first letter>/<name>/<name>_<version>_<arch>.deb; a file of the same name
# already there must have the same bytes (a published version never changes, or apt
# would see files whose hashes differ from the index it holds). Then the indexes of
# every package in the pool are written (apt-ftparchive), and the Release file that
# lists their hashes, signed with the key twice: clear-signed as InRelease, and
# detached as Release.gpg, which older apt reads. Files are replaced by renames,
# indexes before the signed Release file: copy pool/ before dists/ to the server.
set -eu

usage() {
    sed -n '3,19p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

repo="" key="" suite=stable component=main origin=Corvan valid_days=""
while [ "$#" -gt 0 ]; do
    case "$1" in
        --repo) repo=${2:?}; shift 2 ;;
        --key) key=${2:?}; shift 2 ;;
        --suite) suite=${2:?}; shift 2 ;;
        --component) component=${2:?}; shift 2 ;;
        --origin) origin=${2:?}; shift 2 ;;
        --valid-days) valid_days=${2:?}; shift 2 ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ -n "$repo" ] && [ -n "$key" ] && [ "$#" -gt 0 ] || usage
name_form='^[A-Za-z0-9][A-Za-z0-9._+-]*$'
for value in "$suite" "$component" "$origin"; do
    echo "$value" | grep -Eq "$name_form" || { echo "publish_apt.sh: bad suite, component or origin: $value" >&2; exit 2; }
done
[ -z "$valid_days" ] || echo "$valid_days" | grep -Eq '^[1-9][0-9]*$' ||
    { echo "publish_apt.sh: --valid-days takes a number of days" >&2; exit 2; }
for tool in apt-ftparchive gpg dpkg-deb gzip; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "publish_apt.sh: needs $tool (tools/setup.sh installs it: apt-utils, gpg, gpg-agent)" >&2; exit 1; }
done
# The key must sign before anything changes.
gpg --batch --list-secret-keys "$key" >/dev/null 2>&1 ||
    { echo "publish_apt.sh: gpg has no secret key $key" >&2; exit 1; }

mkdir -p "$repo"
repo=$(cd "$repo" && pwd)
work=$(mktemp -d "$repo/.publish.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Copies FILE to TARGET by way of a temporary file and a rename.
put() {
    mkdir -p "$(dirname "$2")"
    cp "$1" "$work/put"
    chmod 644 "$work/put"
    mv -f "$work/put" "$2"
}

for deb in "$@"; do
    package=$(dpkg-deb -f "$deb" Package) ||
        { echo "publish_apt.sh: $deb is not a Debian package" >&2; exit 1; }
    case "$package" in
        lib?*) prefix=$(echo "$package" | cut -c1-4) ;;
        *) prefix=$(echo "$package" | cut -c1) ;;
    esac
    # Named as Debian names package files (no epoch): apt-ftparchive picks an
    # architecture's packages by that name.
    version=$(dpkg-deb -f "$deb" Version)
    arch=$(dpkg-deb -f "$deb" Architecture)
    target="$repo/pool/$component/$prefix/$package/${package}_${version#*:}_$arch.deb"
    if [ -e "$target" ]; then
        cmp -s "$deb" "$target" ||
            { echo "publish_apt.sh: $target is published with other contents; give the package a new version" >&2; exit 1; }
    else
        put "$deb" "$target"
    fi
done

# Index paths are relative to the repository's top, as apt forms the download URLs.
cd "$repo"
architectures=$(find "pool/$component" -name '*.deb' -exec dpkg-deb -f {} Architecture \; | sort -u |
                grep -vx all | tr '\n' ' ' | sed 's/ $//')
[ -n "$architectures" ] || architectures=$(dpkg --print-architecture)
dists="dists/$suite"
for arch in $architectures; do
    index="$dists/$component/binary-$arch"
    mkdir -p "$work/$index"
    # Packages of this architecture and those for all architectures.
    apt-ftparchive --arch "$arch" packages "pool/$component" >"$work/$index/Packages"
    gzip -9n <"$work/$index/Packages" >"$work/$index/Packages.gz"
done

set -- -o "APT::FTPArchive::Release::Origin=$origin" \
       -o "APT::FTPArchive::Release::Label=$origin" \
       -o "APT::FTPArchive::Release::Suite=$suite" \
       -o "APT::FTPArchive::Release::Codename=$suite" \
       -o "APT::FTPArchive::Release::Architectures=$architectures" \
       -o "APT::FTPArchive::Release::Components=$component"
if [ -n "$valid_days" ]; then
    set -- "$@" -o "APT::FTPArchive::Release::ValidTime=$((valid_days * 86400))"
fi
(cd "$work/$dists" && apt-ftparchive "$@" release .) >"$work/Release"
gpg --batch --yes --local-user "$key" --digest-algo SHA512 --clearsign \
    --output "$work/InRelease" "$work/Release"
gpg --batch --yes --local-user "$key" --digest-algo SHA512 --armor --detach-sign \
    --output "$work/Release.gpg" "$work/Release"

for arch in $architectures; do
    index="$dists/$component/binary-$arch"
    put "$work/$index/Packages" "$index/Packages"
    put "$work/$index/Packages.gz" "$index/Packages.gz"
done
put "$work/Release" "$dists/Release"
put "$work/Release.gpg" "$dists/Release.gpg"
put "$work/InRelease" "$dists/InRelease"
echo "published $suite/$component ($architectures) in $repo:"
find "pool/$component" -name '*.deb' | sort
