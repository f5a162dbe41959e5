#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and any further
# packages named as arguments; skips what is there.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  libicu-dev libgtest-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools fonts-dejavu-core
  clang libclang-rt-14-dev
  ntfs-3g
  dpkg-dev file lintian appstream desktop-file-utils man-db bash-completion
  g++-mingw-w64-x86-64-posix wine wine64 nsis unzip
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
