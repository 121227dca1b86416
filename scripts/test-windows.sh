#!/usr/bin/env bash
# Builds kt_core, korvatune-cli and the core tests as 64-bit Windows programs
# with the mingw-w64 cross compiler and runs them under Wine, in a fresh Wine
# prefix in a temporary folder (no window, no network):
#   1. the core tests, with COM5 mapped to a Modbus slave on a pseudo-terminal
#      (tests/win/LinePeer.cpp, a Linux program) for the serial port tests;
#   2. korvatune-cli.exe against the simulated drive of the Linux
#      korvatune-cli on COM6: ports, read, write, get, set;
#   3. the portable folder of the install rule, zipped by cpack, unpacked
#      and its korvatune-cli.exe run.
# Installs the Debian packages it needs first.
#
#   scripts/test-windows.sh [build|run]
# `build` only builds (the Windows tree and the Linux peers), `run` only runs
# what an earlier `build` made; without an argument it does both. The test
# command builds first and runs the Wine steps beside the other tests.
#
# The Linux programs of step 1 and 2 come from KT_LINUX_BUILD (a configured
# build folder), else from build/test when it exists, else from a build of
# their own in build/windows-peer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
phase=${1:-all}
case $phase in build | run | all) ;; *) echo "usage: $0 [build|run]" >&2; exit 2 ;; esac
jobs=$(nproc)
start=$(date +%s)

scripts/install-deps.sh g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 googletest

step() { echo "== $* ($(($(date +%s) - start)) s)"; }

# ------------------------------------------------------------ Windows build
win=build/windows
toolchain=$root/cmake/mingw-w64-x86_64.cmake
gtest=$root/$win/gtest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  step "GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$win/gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$win/gtest-build" -j"$jobs" >/dev/null
  cmake --install "$win/gtest-build" >/dev/null
fi

if [ "$phase" != run ]; then
step "Windows build"
# -O1: the test build wants correct code quickly more than the fastest code;
# unity batches parse the shared headers once per batch.
cmake -S . -B "$win/core" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_UNITY_BUILD=ON \
      -DKT_BUILD_UI=OFF -DKT_BUILD_TESTS=ON -DGTest_DIR="$gtest/lib/cmake/GTest" >/dev/null
cmake --build "$win/core" -j"$jobs"
fi

# ------------------------------------------------------------ Linux peers
have_cli=0
ls src/cli/*.cpp >/dev/null 2>&1 && have_cli=1
linux=${KT_LINUX_BUILD:-}
if [ -z "$linux" ]; then
  if [ -f build/test/CMakeCache.txt ]; then
    linux=build/test
  else
    linux=build/windows-peer
    cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT_BUILD_UI=OFF >/dev/null
  fi
fi
step "Linux peers in $linux"
targets=(kt_win_line_peer)
[ "$have_cli" = 1 ] && targets+=(korvatune-cli)
[ "$phase" != run ] && cmake --build "$linux" -j"$jobs" --target "${targets[@]}"
if [ "$phase" = build ]; then
  step "built"
  exit 0
fi

# ------------------------------------------------------------ Wine prefix
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
tmp=$(mktemp -d /tmp/kt-wine.XXXXXX)
pids=()
cleanup() {
  # The Wine server first: it holds the pseudo-terminals, and losing them
  # under it makes it dump its state.
  WINEPREFIX=$tmp/prefix "$wineserver" -k 2>/dev/null || true
  WINEPREFIX=$tmp/prefix "$wineserver" -w 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$tmp/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs them and they would go online.
export WINEDLLOVERRIDES="mscoree,mshtml="

step "Wine prefix in $tmp"
timeout 300 "$wine" wineboot -i >"$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log"; exit 1; }
"$wineserver" -w

# Starts a Linux program that prints its pseudo-terminal's path as its first
# line; waits for that line.
start_peer() { # name, command...
  local name=$1; shift
  "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$tmp/$name.out" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || { cat "$tmp/$name.err"; echo "$name did not start"; exit 1; }
    sleep 0.1
  done
  [ -s "$tmp/$name.out" ] || { echo "$name did not start"; exit 1; }
}

# Wine maps COM ports to devices through HKLM\Software\Wine\Ports; its mount
# manager reads the key when the Wine server starts, makes the dosdevices
# links and lists the ports under HARDWARE\DEVICEMAP\SERIALCOMM.
map_port() { # COMn, link
  "$wine" reg add 'HKLM\Software\Wine\Ports' /v "$1" /d "$(readlink -f "$2")" /f >/dev/null
}

start_peer peer "$linux/tests/kt_win_line_peer" "$tmp/com5"
map_port COM5 "$tmp/com5"
# COM7 and COM8: two pseudo-terminals joined like a null-modem cable.
start_peer pair "$linux/tests/kt_win_line_peer" --pair "$tmp/com7" "$tmp/com8"
map_port COM7 "$tmp/com7"
map_port COM8 "$tmp/com8"
sim_type=KVD-400
if [ "$have_cli" = 1 ]; then
  start_peer sim "$linux/korvatune-cli" sim --type "$sim_type" --addr 3 --baud 19200 --parity O --stop 1 \
             --pty "$tmp/com6"
  map_port COM6 "$tmp/com6"
fi
"$wineserver" -k
"$wineserver" -w

# ------------------------------------------------------------ core tests
step "core tests under Wine"
(cd "$win/core" && KT_EXPECT_WINE=1 KT_TEST_COM_PORT=COM5 KT_TEST_COM_PAIR=COM7,COM8 \
   ctest --output-on-failure -j"$jobs" --timeout 300)

# ------------------------------------------------------------ end to end
if [ "$have_cli" != 1 ] || [ ! -f "$win/core/korvatune-cli.exe" ]; then
  echo "SKIPPED end-to-end run: korvatune-cli does not exist yet (no sources in src/cli)"
else
  step "korvatune-cli.exe against the simulated $sim_type on COM6"
  cli=$win/core/korvatune-cli.exe
  settings=$("$wine" winepath -w "$tmp/cli.ini" | tr -d '\r')
  failures=0
  # Runs a program: its output as LF lines in $out (the Windows cli writes
  # CR LF), its status in $rc (pipefail carries it through tr).
  run() {
    rc=0
    out=$("$@" 2>&1 | tr -d '\r') || rc=$?
  }
  # A program that hangs fails its step instead of stopping the run.
  wcli() { run timeout 60 "$wine" "$cli" --settings "$settings" "$@"; }
  lcli() { run timeout 60 "$linux/korvatune-cli" --settings "$tmp/linux.ini" "$@"; }
  line=(--port COM6 --baud 19200 --parity O --stop 1)
  passed=0
  report() { # description, 1 when it held
    if [ "$2" = 1 ]; then
      echo "ok   $1"
      passed=$((passed + 1))
    else
      echo "FAIL $1: status $rc, output:"; echo "$out" | sed 's/^/       /'
      failures=$((failures + 1))
    fi
  }
  expect() { # description, expected status, expected output
    local held=1
    [ "$rc" = "$2" ] && [ "$out" = "$3" ] || held=0
    report "$1" $held
  }
  fails_with() { # description, text in the output
    local held=1
    [ "$rc" != 0 ] && [[ "$out" == *"$2"* ]] || held=0
    report "$1" $held
  }
  wcli ports
  held=1
  [ "$rc" = 0 ] && [ "$(grep -cx -e COM5 -e COM6 -e COM7 -e COM8 <<<"$out")" = 4 ] || held=0
  report "ports lists the mapped COM5 to COM8" $held
  wcli read --addr 3 --reg 1106 "${line[@]}"
  expect "read M1_N_NOM (default 1480)" 0 1480
  wcli write --addr 3 --reg 1105 --value 4321 "${line[@]}"
  expect "write 4321 to M1_F_NOM" 0 ""
  wcli read --addr 3 --reg 1105 "${line[@]}"
  expect "read M1_F_NOM back" 0 4321
  wcli get --type "$sim_type" --addr 3 --param M1_F_NOM "${line[@]}"
  expect "get M1_F_NOM: 4321 scaled by 0.01" 0 "43.21"
  wcli set --type "$sim_type" --addr 3 --param M1_P_NOM --value 55.5 "${line[@]}"
  expect "set M1_P_NOM to 55.5" 0 ""
  wcli get --type "$sim_type" --addr 3 --param M1_P_NOM "${line[@]}"
  expect "get M1_P_NOM" 0 "55.5"
  wcli read --addr 9 --reg 1105 "${line[@]}"
  fails_with "nobody at address 9" "error -1"
  wcli read --addr 3 --reg 1105 --port COM6 --baud 9600 --parity O --stop 1
  fails_with "wrong baud rate" "error -1"

  step "the simulated $sim_type in korvatune-cli.exe on COM7, read from Linux at the other end"
  "$wine" "$cli" --settings "$settings" sim --type "$sim_type" --addr 4 --port COM7 \
      >"$tmp/winsim.out" 2>"$tmp/winsim.err" &
  pids+=($!)
  for _ in $(seq 300); do [ -s "$tmp/winsim.out" ] && break; sleep 0.1; done
  out=$(cat "$tmp/winsim.out" "$tmp/winsim.err"); rc=0
  held=1
  grep -qx COM7 <<<"$(tr -d '\r' <"$tmp/winsim.out")" || held=0
  report "korvatune-cli.exe sim serves COM7" $held
  far_end=(--port "$(readlink -f "$tmp/com8")")
  lcli read --addr 4 --reg 1106 "${far_end[@]}"
  expect "Linux read of M1_N_NOM from the Windows simulation" 0 1480
  lcli write --addr 4 --reg 1105 --value 5000 "${far_end[@]}"
  expect "Linux write of 5000 to M1_F_NOM" 0 ""
  lcli get --type "$sim_type" --addr 4 --param M1_F_NOM "${far_end[@]}"
  expect "Linux get of M1_F_NOM" 0 "50.00"

  step "drives behind the network: Winsock against the Linux simulated drive and back"
  for scheme in tcp rtu+tcp; do
    name=net-${scheme%%+*}$([ "$scheme" = tcp ] || echo rtu)
    start_peer "$name" "$linux/korvatune-cli" --settings "$tmp/linux.ini" sim --type "$sim_type" --addr 5 \
        --listen "$scheme://127.0.0.1:0"
    url=$(head -1 "$tmp/$name.out")
    wcli read --addr 5 --reg 1106 --port "$url"
    expect "korvatune-cli.exe reads M1_N_NOM over $scheme://" 0 1480
    wcli set --type "$sim_type" --addr 5 --param M1_P_NOM --value 22 --port "$url"
    expect "korvatune-cli.exe sets M1_P_NOM over $scheme://" 0 ""
    wcli get --type "$sim_type" --addr 5 --param M1_P_NOM --port "$url"
    expect "korvatune-cli.exe gets M1_P_NOM back over $scheme://" 0 "22.0"
  done
  "$wine" "$cli" --settings "$settings" sim --type "$sim_type" --addr 6 --listen tcp://127.0.0.1:0 \
      >"$tmp/winnet.out" 2>"$tmp/winnet.err" &
  pids+=($!)
  for _ in $(seq 300); do [ -s "$tmp/winnet.out" ] && break; sleep 0.1; done
  url=$(head -1 "$tmp/winnet.out" | tr -d '\r')
  lcli read --addr 6 --reg 1106 --port "$url"
  expect "Linux read from korvatune-cli.exe serving Modbus TCP" 0 1480

  step "the portable folder: zipped by cpack, unpacked, korvatune-cli.exe run from it"
  rm -f "$win/core"/korvatune-*-win64.zip
  (cd "$win/core" && cpack -G ZIP >cpack.log 2>&1) || { cat "$win/core/cpack.log"; exit 1; }
  mkdir "$tmp/unzipped"
  # The zip's full path is taken before changing folders: $win may be relative.
  zip=$(cd "$win/core" && ls "$PWD"/korvatune-*-win64.zip)
  (cd "$tmp/unzipped" && cmake -E tar xf "$zip")
  portable=$(ls -d "$tmp/unzipped"/korvatune-*-win64)
  held=1
  for f in korvatune-cli.exe data/devices.list images/def.png license/license.txt; do
    [ -s "$portable/$f" ] || held=0
  done
  out=$(cd "$portable" && find . -type f | sort); rc=0
  report "the zip holds korvatune-cli.exe with data, images and license beside it" $held
  run timeout 60 "$wine" "$portable/korvatune-cli.exe" types
  held=1
  [ "$rc" = 0 ] && [ "$(cut -f2 <<<"$out")" = "$(sed -n 's/^DEVICE=//p' runtime/data/devices.list | tr -d '\r')" ] || held=0
  report "the unpacked korvatune-cli.exe lists the types shipped beside it" $held
  run timeout 60 "$wine" "$portable/korvatune-cli.exe" settings SERIAL PORT COM9
  held=1
  [ "$rc" = 0 ] && grep -q '^PORT=COM9' "$portable/korvatune.ini" 2>/dev/null || held=0
  report "its settings file is written beside it" $held

  echo "end-to-end: $passed passed, $failures failed"
  [ "$failures" = 0 ] || exit 1
fi
step "done"
