#!/usr/bin/env bash
# Makes the Debian package of a built build folder with dpkg's own tools:
# installs it stripped under /usr into a staging folder, takes the
# dependencies from the programs' shared libraries (dpkg-shlibdeps), writes
# the control file from share/deb/control and the changelog (dpkg-gencontrol,
# which also counts the Installed-Size), adds the md5sums and builds the .deb
# (dpkg-deb). Prints the package's path.
#
#   tools/make_deb.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$(realpath "${1:?usage: make_deb.sh BUILD_DIR OUT_DIR}")
out=$(realpath "${2:?usage: make_deb.sh BUILD_DIR OUT_DIR}")
src=$(realpath "$(dirname "$0")/..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage

run() {
  "$@" >"$work/log" 2>&1 || {
    cat "$work/log" >&2
    echo "make_deb: $1 failed" >&2
    exit 1
  }
}
umask 022
DESTDIR=$stage run cmake --install "$build" --prefix /usr --strip
mkdir "$work/debian" "$stage/DEBIAN"
cp "$src/share/deb/control" "$work/debian/control"
cp "$src/share/doc/changelog" "$work/debian/changelog"
cd "$work"
run dpkg-shlibdeps -Tdebian/substvars "$stage"/usr/bin/*
run dpkg-gencontrol -pemberfall -P"$stage" -Tdebian/substvars
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) \
  >"$stage/DEBIAN/md5sums"
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
deb=$out/emberfall_${version}_$(dpkg --print-architecture).deb
run dpkg-deb --root-owner-group --build "$stage" "$deb"
echo "$deb"
