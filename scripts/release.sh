#!/usr/bin/env bash
# Makes a release's three hand-outs in dist/, each from a release build: the Debian package,
# the Windows setup program and the Windows portable zip, with their SHA-256 sums in
# dist/SHA256SUMS (check with `sha256sum -c SHA256SUMS` in dist/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

echo "== the Debian package"
linux=build/package  # the package check's build folder
cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${launcher[@]}"
cmake --build "$linux" -j "$jobs"
rm -f "$linux"/quindova_*.deb
(cd "$linux" && cpack -G DEB)

echo "== the Windows setup program and zip"
windows=build/release-windows
cmake -S . -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "${launcher[@]}"
cmake --build "$windows" -j "$jobs"
rm -f "$windows"/quindova-*-win64-setup.exe "$windows"/quindova-*-win64.zip
cmake --build "$windows" --target setup
(cd "$windows" && cpack -G ZIP)

rm -rf dist
mkdir dist
cp "$linux"/quindova_*.deb "$windows"/quindova-*-win64-setup.exe "$windows"/quindova-*-win64.zip dist/
(cd dist && sha256sum -- * >SHA256SUMS)
echo "== dist/"
cat dist/SHA256SUMS
