#!/usr/bin/env bash
# Cross-builds the Windows programs and tests with mingw-w64 and runs the tests under Wine,
# in a Wine prefix inside the build folder. One Wine server runs for the whole build and
# test run (without it every test process would pay for starting one) and is stopped at
# the end. Usage: scripts/windows-tests.sh [BUILD-FOLDER [CMAKE-OPTION...]]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/test-windows}
shift || true
mkdir -p "$dir"
export WINEPREFIX="$PWD/$dir/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

stop_wine() { wineserver -k </dev/null >/dev/null 2>&1 || true; }
trap stop_wine EXIT
# The server must not hold on to this script's output, or whatever reads it waits for the
# server to end.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w </dev/null >/dev/null 2>&1
fi
# Windows without a display: Wine's null graphics driver lets the window tests make and drive
# real windows headless. Set before the server that the tests share starts, so that no process
# of it has chosen a driver yet.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "$@"
cmake --build "$dir" -j "$(nproc)"
echo "== tests (windows, under wine)"
# A test program under Wine has been seen to end at its start, in 0.02 s with no output at
# all, once in many runs of a suite that passes. Failed tests run once more, alone: one that
# really fails fails again.
if ! ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"; then
  echo "== the failed tests once more (windows, under wine)"
  ctest --test-dir "$dir" --output-on-failure --rerun-failed
fi
