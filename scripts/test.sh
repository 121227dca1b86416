#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test; the threads that share the line run once more under
# ThreadSanitizer, and the core and korvatune-cli once more as Windows
# programs under Wine, and the Debian package is built and its extracted
# korvatune-cli run. Installs the Debian packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

# Every source stays in the project's clang-format style.
scripts/check-format.sh

# The threads that share the line (refresh loop, master, slave line) under
# ThreadSanitizer, in a build of their own (it cannot be combined with ASan):
# the core's tests, and the device window's tests where its refresh thread
# feeds the table.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKT_TSAN=ON \
      -DKT_BUILD_UI=ON -DKT_CORE_FOLDERS="app;comm;model;files;scope;script;motor;sim" >/dev/null
cmake --build "$tsan" -j"$jobs" --target kt_test_comm kt_test_ui
echo "ThreadSanitizer: kt_test_comm"
TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/kt_test_comm" --gtest_brief=1
echo "ThreadSanitizer: device window"
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/ui/QtThreads.tsan.supp" \
    "$tsan/tests/ui/kt_test_ui" --gtest_brief=1 --gtest_filter='DeviceForm*:ParamGrid*:PaintedGrid*:ParamFileWindow*:WorkListPage*:ScriptForm*:ScriptDevice*'

# Everything else, and the same tests again, under ASan and UBSan.
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKT_SANITIZE=ON -DKT_BUILD_UI=ON -DKT_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The core and korvatune-cli as Windows programs under Wine, against the
# Linux programs of the build above.
KT_LINUX_BUILD="$build" scripts/test-windows.sh

# The Debian package, extracted into a temporary root and run from there.
scripts/test-package.sh

cd "$build"
ctest --output-on-failure -j"$jobs" --timeout 600
