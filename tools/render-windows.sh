#!/usr/bin/env bash
# Builds the window renderer and draws both windows to PNG without a display:
#   bash tools/render-windows.sh [FOLDER]   (default: docs/)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
mkdir -p "$out"
cmake -S . -B build/render -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/render -j 2 --target quindova-render
QT_QPA_PLATFORM=offscreen build/render/tools/quindova-render "$out"
