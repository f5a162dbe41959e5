#!/usr/bin/env bash
# Makes the Windows program icon from the scalable one, in the sizes Windows asks for:
#   bash tools/make-windows-icon.sh
# The result is kept in the repository, so a build needs no image tools.
set -euo pipefail
cd "$(dirname "$0")/.."
convert -background none -density 384 app/quindova.svg \
  -define icon:auto-resize=256,64,48,32,24,16 ui/win32/quindova.ico
