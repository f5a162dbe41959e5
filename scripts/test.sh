#!/usr/bin/env bash
# Builds everything and runs every test twice: a plain build, then one under
# AddressSanitizer and UBSan; the run's tests under ThreadSanitizer; the Debian package's
# checks; then cross-builds for Windows, runs those tests under Wine, and checks the Windows
# setup program and zip made from that build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
for variant in plain sanitize; do
  dir=build/test-$variant
  sanitize=OFF
  [ "$variant" = sanitize ] && sanitize=ON
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUINDOVA_SANITIZE=$sanitize
  cmake --build "$dir" -j "$jobs"
  echo "== tests ($variant)"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
# The run's tests once more under ThreadSanitizer, for the walk that treats several folders
# at once, and the Linux file services' tests (a big listing is read on several threads);
# only their programs are built.
dir=build/test-thread
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUINDOVA_SANITIZE_THREAD=ON
cmake --build "$dir" -j "$jobs" --target run_batch_test run_batch_linux_test \
  linux_file_services_tests
echo "== tests (thread)"
mkdir -p "$dir/state"  # runs that change files keep their journals out of the real home
for program in run/tests/run_batch_test run/tests/run_batch_linux_test \
  platform/tests/linux_file_services_tests; do
  XDG_STATE_HOME="$PWD/$dir/state" "$dir/$program" --gtest_brief=1
done
bash scripts/check-package.sh
bash scripts/windows-tests.sh build/test-windows
bash scripts/check-windows-package.sh build/test-windows
