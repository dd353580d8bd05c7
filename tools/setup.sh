#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Emberfall needs, with
# apt-get (through sudo when not run as root). Does nothing when every package is
# installed already. Knows nothing of the build itself.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libpng-dev libx11-dev libxcb-shm0-dev xvfb libsodium-dev
  libwayland-dev wayland-protocols
  sway grim wtype swayidle weston
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  dpkg-dev file lintian
  xscreensaver openbox
  xtrace perl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed$'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "${missing[@]}"
