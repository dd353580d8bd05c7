#!/usr/bin/env bash
# Builds the Debian package from a configured and built build folder and checks
# it: its file list (ember, the XScreenSaver hack as a link to it, the hack's
# XML, the desktop entry, the man page, nothing else), its dependencies (SDL2,
# libpng, libsodium), and that the packaged ember runs with every --set the
# XML passes. Knows the package's contents, not how they are built.
#
#   tools/check_package.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_package.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  exit 1
}
deb=$(ls "$work"/out/emberfall_*.deb)
fail=0
say() { echo "check_package: $*" >&2; fail=1; }

# The files (directories left out), as "path" or "path -> target".
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' \
  | sort >"$work/files"
cat >"$work/want" <<'LIST'
./usr/bin/ember
./usr/libexec/xscreensaver/emberfall -> ../../bin/ember
./usr/share/applications/emberfall.desktop
./usr/share/man/man1/ember.1.gz
./usr/share/xscreensaver/config/emberfall.xml
LIST
if ! diff -u "$work/want" "$work/files" >&2; then say "file list differs (- wanted, + packaged)"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libpng16-16 libsodium23; do
  case ", $depends," in
    *", $lib"[\ ,]*) ;;
    *) say "Depends lacks $lib: $depends" ;;
  esac
done

# The packaged program takes every setting the XML passes (% as the low end
# of each slider's range).
dpkg-deb -x "$deb" "$work/root"
mkdir "$work/drive"
xml="$work/root/usr/share/xscreensaver/config/emberfall.xml"
sets=$(grep -o 'arg[^=]*="--set [^"]*"\|low="[0-9]*"' "$xml" | awk -F'"' '
  /^low=/ { if (pending != "") { v = pending; sub(/%/, $2, v); print v; pending = "" } next }
  { if ($2 ~ /%/) pending = $2; else print $2 }')
[ -n "$sets" ] || say "no --set options found in the XML"
while read -r opt; do
  set +e
  "$work/root/usr/bin/ember" --headless --drive "$work/drive" --timeout 1 $opt >/dev/null 2>"$work/err"
  code=$?
  set -e
  [ "$code" -eq 3 ] || say "ember $opt: exit code $code: $(cat "$work/err")"
done <<<"$sets"
grep -q '^Exec=ember$' "$work/root/usr/share/applications/emberfall.desktop" \
  || say "the desktop entry does not start ember"

[ "$fail" -eq 0 ] && echo "check_package: $(basename "$deb") holds what it should"
exit "$fail"
