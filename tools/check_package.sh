#!/usr/bin/env bash
# Builds the Debian package from a configured and built build folder and checks
# it: its file list (every program a user runs with its man page, the
# XScreenSaver hack as a link to ember with its XML, man page and screensaver
# entry, the desktop entry, the README, copyright file and changelog, nothing
# else), its control fields (one libsodium dependency, the Installed-Size of
# its files, the version of --version), that every option a program's --help
# lists is in its man page, lintian at -E --pedantic -I with no
# tag but the ones explained below, that the packaged ember takes every option
# the XML passes, and that it keeps drive C: in ~/.config/emberfall, never
# beside itself. Knows the package's contents, not how they are built.
#
#   tools/check_package.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_package.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/out"
deb=$("$(dirname "$0")/make_deb.sh" "$build" "$work/out")
fail=0
say() { echo "check_package: $*" >&2; fail=1; }

# The files (directories left out), as "path" or "path -> target".
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' \
  | sort >"$work/files"
cat >"$work/want" <<'LIST'
./usr/bin/ember
./usr/bin/emberdos
./usr/bin/heronmsg
./usr/bin/winsaver-duskheron
./usr/bin/winsaver-duskheron-noapps
./usr/bin/winsaver-emberfall
./usr/bin/winsaver-emberfall-noapps
./usr/libexec/xscreensaver/emberfall -> ../../bin/ember
./usr/share/applications/emberfall.desktop
./usr/share/applications/screensavers/emberfall.desktop
./usr/share/doc/emberfall/README.md
./usr/share/doc/emberfall/changelog.gz
./usr/share/doc/emberfall/copyright
./usr/share/man/man1/ember.1.gz
./usr/share/man/man1/emberdos.1.gz
./usr/share/man/man1/heronmsg.1.gz
./usr/share/man/man1/winsaver-duskheron-noapps.1.gz -> winsaver.1.gz
./usr/share/man/man1/winsaver-duskheron.1.gz -> winsaver.1.gz
./usr/share/man/man1/winsaver-emberfall-noapps.1.gz -> winsaver.1.gz
./usr/share/man/man1/winsaver-emberfall.1.gz -> winsaver.1.gz
./usr/share/man/man1/winsaver.1.gz
./usr/share/man/man6/emberfall.6x.gz
./usr/share/xscreensaver/config/emberfall.xml
LIST
if ! diff -u "$work/want" "$work/files" >&2; then say "file list differs (- wanted, + packaged)"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libpng16-16 libsodium23 libx11-6 libxcb1 libxcb-shm0; do
  case ", $depends," in
    *", $lib"[\ ,]*) ;;
    *) say "Depends lacks $lib: $depends" ;;
  esac
done
[ "$(grep -o 'libsodium23' <<<"$depends" | wc -l)" -eq 1 ] || say "libsodium23 more than once: $depends"

# Installed-Size: each file in whole KiB, rounded up, a link or a folder one
# KiB (a link is not the size of what it names).
dpkg-deb -x "$deb" "$work/root"
counted=$(find "$work/root" -mindepth 1 -printf '%y %s\n' |
  awk '$1 == "f" { kb += int(($2 + 1023) / 1024); next } { kb += 1 } END { print kb }')
installed=$(dpkg-deb -f "$deb" Installed-Size)
[ "$installed" -ge "$counted" ] && [ "$installed" -le "$((counted + 4))" ] ||
  say "Installed-Size $installed KiB, the files take $counted KiB"

version=$(dpkg-deb -f "$deb" Version)
for program in ember emberdos heronmsg winsaver-emberfall; do
  got=$("$work/root/usr/bin/$program" --version)
  [ "$got" = "$program (Emberfall) $version" ] || say "$program --version: $got"
done
"$work/root/usr/bin/ember" --help | grep -q '^  -S0, -S1 ' || say "ember --help lacks the saver's options"
"$work/root/usr/bin/ember" -h | grep -q '/usr/share/doc/emberfall/README.md' ||
  say "ember -h does not point to the README"

# Every option a program's --help lists is in its man page.
for page in ember:ember.1 emberdos:emberdos.1 heronmsg:heronmsg.1 winsaver-emberfall:winsaver.1; do
  program=${page%%:*}
  text=$(MANWIDTH=200 man -l "$work/root/usr/share/man/man1/${page#*:}.gz" 2>/dev/null)
  for option in $("$work/root/usr/bin/$program" --help | grep -oE '^  -[-a-zA-Z0-9]+|, -[-a-z]+' |
    sed 's/^[ ,]*//' | sort -u); do
    grep -qF -- "$option" <<<"$text" || say "${page#*:} lacks $option, which $program --help lists"
  done
done

# lintian, at its most thorough. The tags let through, and why:
#   spare-manual-page winsaver.1: the page of the four winsaver-* launchers,
#     whose own pages link to it; no program is named winsaver.
allowed='^I: emberfall: spare-manual-page \[usr/share/man/man1/winsaver\.1\.gz\]$'
#   hardening-no-fortify-functions, in a sanitizer build only (asan preset):
#     the sanitizers replace the fortified calls; no one ships such a build.
if grep -q '^EMBERFALL_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
  allowed="$allowed|^I: emberfall: hardening-no-fortify-functions "
fi
if command -v lintian >/dev/null; then
  lintian -E --pedantic -I --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
  grep -v -E -e '^running with root privileges' -e "$allowed" "$work/lintian" >"$work/tags" || true
  if [ -s "$work/tags" ]; then
    cat "$work/tags" >&2
    say "lintian has something to say"
  fi
else
  say "lintian is not installed (tools/setup.sh installs it)"
fi

# The packaged program takes every option the XML passes (% as the low end of
# each slider's range); the <command> arguments need a locker's window.
xml="$work/root/usr/share/xscreensaver/config/emberfall.xml"
opts=$(grep -v '<command ' "$xml" | grep -o 'arg[^=]*="[^"]*"\|low="[0-9]*"' | awk -F'"' '
  /^low=/ { if (pending != "") { v = pending; sub(/%/, $2, v); print v; pending = "" } next }
  { if ($2 ~ /%/) pending = $2; else print $2 }')
[ -n "$opts" ] || say "no options found in the XML"
mkdir "$work/drive"
while read -r opt; do
  set +e
  # shellcheck disable=SC2086 # an option and its value
  "$work/root/usr/bin/ember" --headless --drive "$work/drive" --timeout 1 $opt >/dev/null 2>"$work/err"
  code=$?
  set -e
  [ "$code" -eq 3 ] || say "ember $opt: exit code $code: $(cat "$work/err")"
done <<<"$opts"
grep -q '^Exec=ember$' "$work/root/usr/share/applications/emberfall.desktop" ||
  say "the desktop entry does not start ember"
grep -q '^Exec=/usr/libexec/xscreensaver/emberfall --root$' \
  "$work/root/usr/share/applications/screensavers/emberfall.desktop" ||
  say "the screensaver entry does not start the installed hack"

# Without --drive the packaged ember keeps its settings in the user's config
# folder, also when it could write beside itself (as root could in /usr/bin).
mkdir "$work/home"
set +e
env -u XDG_CONFIG_HOME HOME="$work/home" "$work/root/usr/bin/ember" --headless --timeout 1 >/dev/null 2>&1
code=$?
set -e
[ "$code" -eq 3 ] || say "ember without --drive: exit code $code"
[ -s "$work/home/.config/emberfall/EMBER.INI" ] || say "no EMBER.INI in ~/.config/emberfall"
beside=$(find "$work/root/usr" -iname 'ember.ini')
[ -z "$beside" ] || say "ember wrote beside itself: $beside"

[ "$fail" -eq 0 ] && echo "check_package: $(basename "$deb") holds what it should"
exit "$fail"
