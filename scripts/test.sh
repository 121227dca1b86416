#!/usr/bin/env bash
# The test command: every check the project has, on a clean clone.
#   - the format check;
#   - the threads that share the line (refresh loop, master, slave line), the
#     device window's refresh and the script host under ThreadSanitizer;
#   - every test under AddressSanitizer and UndefinedBehaviorSanitizer;
#   - the core and korvatune-cli as Windows programs under Wine;
#   - the Debian package built, extracted and its programs run.
# Installs the Debian packages it needs first, and ends with the time of each
# stage, so a change that makes it slower shows where.
#
# scripts/test.sh --changed is a quicker loop while working (see below); it
# is no replacement for the full command.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

if [ "${1:-}" = "--changed" ]; then
  shift
  exec scripts/test-changed.sh "$@"
fi

# ------------------------------------------------------------ stage times
stage_names=()
stage_secs=()
run_start=$(date +%s)
# Runs a stage and keeps its time: stage NAME COMMAND...
stage() {
  local name=$1 t0
  shift
  t0=$(date +%s)
  echo "== $name"
  "$@"
  stage_names+=("$name")
  stage_secs+=($(($(date +%s) - t0)))
}
print_times() {
  local status=$? i
  echo
  echo "stage                                      seconds"
  for i in "${!stage_names[@]}"; do
    printf '%-42s %7d\n' "${stage_names[$i]}" "${stage_secs[$i]}"
  done
  printf '%-42s %7d\n' "total" $(($(date +%s) - run_start))
  [ "$status" = 0 ] || echo "FAILED (status $status)"
}
trap print_times EXIT

# Runs commands side by side (each with its output in a log, shown when it
# ends) and fails when any of them failed: parallel NAME "COMMAND" ...
parallel() {
  local names=() pids=() logs=() failed=0 i dir
  dir=$(mktemp -d /tmp/kt-test.XXXXXX)
  while [ $# -gt 0 ]; do
    names+=("$1")
    logs+=("$dir/${#names[@]}.log")
    # Each command notes its own time beside its log.
    bash -c 't0=$(date +%s); rc=0; (set -euo pipefail; eval "$1") || rc=$?; echo $(($(date +%s) - t0)) >"$2.time"; exit $rc' \
      _ "$2" "${logs[-1]}" >"${logs[-1]}" 2>&1 &
    pids+=($!)
    shift 2
  done
  for i in "${!pids[@]}"; do
    local rc=0
    wait "${pids[$i]}" || rc=$?
    echo "== ${names[$i]} (status $rc)"
    cat "${logs[$i]}"
    stage_names+=("  ${names[$i]}")
    stage_secs+=("$(cat "${logs[$i]}.time" 2>/dev/null || echo 0)")
    [ "$rc" = 0 ] || failed=1
  done
  rm -rf "$dir"
  return $failed
}

stage "packages" scripts/install-deps.sh g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 googletest

# Every source stays in the project's clang-format style.
stage "format check" scripts/check-format.sh

# The sanitizer trees build in unity batches (each shared header parsed once
# per batch) at -O1 with line tables only: what AddressSanitizer advises, and
# what its reports need to name files and lines.
san_flags=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

# The threads that share the line under ThreadSanitizer, in a build of their
# own (it cannot be combined with ASan): the core's tests, and the window
# tests where a thread feeds the window (that tree builds only those).
tsan=build/tsan
cmake -S . -B "$tsan" "${san_flags[@]}" -DKT_TSAN=ON -DKT_BUILD_UI=ON >/dev/null
stage "build: ThreadSanitizer tree" cmake --build "$tsan" -j"$jobs" --target kt_test_comm kt_test_ui

# Everything, under ASan and UBSan.
build=build/test
cmake -S . -B "$build" "${san_flags[@]}" -DKT_SANITIZE=ON -DKT_BUILD_UI=ON -DKT_BUILD_TESTS=ON >/dev/null
stage "build: ASan+UBSan tree" cmake --build "$build" -j"$jobs"

# The core and korvatune-cli as Windows programs (their Linux peers come
# from the tree above).
export KT_LINUX_BUILD=$build
stage "build: Windows tree (mingw)" scripts/test-windows.sh build

# The Debian package's release build.
stage "build: Debian package" bash -c 'scripts/package.sh >build/package.path && tail -n 1 build/package.path >build/package.deb'

# The runs. The ThreadSanitizer runs go first, alone: they are the most
# sensitive to a busy machine. Then ctest beside the Wine runs and the
# package check, which mostly wait (on Wine's start, on serial time-outs).
tsan_ui_filter='DeviceForm*:ParamGrid*:PaintedGrid*:ParamFileWindow*:WorkListPage*:ScriptForm*:ScriptDevice*'
stage "ThreadSanitizer: kt_test_comm" env TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/kt_test_comm" --gtest_brief=1
stage "ThreadSanitizer: device window" env QT_QPA_PLATFORM=offscreen \
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/ui/QtThreads.tsan.supp" \
  "$tsan/tests/ui/kt_test_ui" --gtest_brief=1 --gtest_filter="$tsan_ui_filter"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
t0=$(date +%s)
parallel \
  "ctest (ASan+UBSan)" "cd '$build' && ctest --output-on-failure -j$jobs --timeout 600" \
  "Windows programs under Wine" "scripts/test-windows.sh run" \
  "Debian package check" "scripts/test-package.sh \"\$(cat build/package.deb)\""
stage_names+=("runs side by side (wall)")
stage_secs+=($(($(date +%s) - t0)))
