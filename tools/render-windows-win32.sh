#!/usr/bin/env bash
# Cross-builds quindova-render.exe and photographs both Windows windows under Wine on a
# virtual X screen, into PNG files:
#   bash tools/render-windows-win32.sh [FOLDER]   (default: docs/)
# writes FOLDER/windows-main-window.png and FOLDER/windows-log-window.png. Needs Xvfb,
# ImageMagick and Wine's own fonts (packages xvfb, imagemagick, fonts-wine).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
mkdir -p "$out"
dir=build/render-windows
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
cmake --build "$dir" -j 2 --target quindova-render

export WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
screen=:$((90 + RANDOM % 100))
Xvfb "$screen" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
places="$dir/places.txt"
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$screen
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w </dev/null >/dev/null 2>&1
fi
# Without Wine's own fonts the captions' buttons show wrong glyphs.
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
rm -f "$places"
# A Wine desktop draws the windows' frames, as no window manager runs on the virtual screen.
wine explorer /desktop=Quindova,1024x600 "$dir/tools/win32/quindova-render.exe" \
  "$(winepath -w "$places")" </dev/null >/dev/null 2>&1 &
for _ in $(seq 1 300); do
  [ -s "$places" ] && break
  sleep 0.1
done
[ -s "$places" ] || { echo "the windows did not show" >&2; exit 1; }
sleep 1
import -display "$screen" -window root "$dir/screen.png"
while read -r name left top width height; do
  convert "$dir/screen.png" -crop "${width}x${height}+${left}+${top}" +repage \
    "$out/windows-$name.png"
  echo "$out/windows-$name.png ${width}x${height}"
done <"$places"
