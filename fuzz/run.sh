#!/bin/sh
# Builds the fuzz targets with clang and runs each one for a bounded time,
# one after the other.
#   fuzz/run.sh [seconds per target] [target ...]
# Targets: ParamParserFuzz PackedFileFuzz ScriptFuzz ModbusFuzz (default: all), 60 s each.
# Corpora grow in fuzz/corpus-<target>/ (not committed); inputs that crash
# land in <build>/crashes-<target>/. Keep each one as a regression fixture in
# tests/model/fixtures/fuzz/<parser|packed>/, where kt_test_model replays it
# (ScriptFuzz: tests/script/fixtures/fuzz/, replayed by kt_test_script;
# ModbusFuzz: tests/comm/fixtures/fuzz/, replayed by kt_test_comm).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"ParamParserFuzz PackedFileFuzz ScriptFuzz ModbusFuzz"}
build=${KT_FUZZ_BUILD:-$root/build/fuzz}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKT_FUZZ=ON -DKT_BUILD_TESTS=OFF -DKT_BUILD_UI=OFF -DKT_SANITIZE=OFF \
  -DKT_CORE_FOLDERS="app;comm;model;script" >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $targets

seed_parser() {
  dir=$1
  cp "$root"/tests/model/fixtures/parser/*.param "$dir"/ 2>/dev/null || true
  cp "$root"/runtime/data/*.param "$dir"/ 2>/dev/null || true
  cp "$root"/tests/model/fixtures/fuzz/parser/* "$dir"/ 2>/dev/null || true
}

# Packed inputs: a mode byte, then either file bytes or an unscrambled payload
# of blocks (length, zlib data); see fuzz/ModelFuzz.h.
seed_packed() {
  dir=$1
  cp "$root"/tests/model/fixtures/fuzz/packed/* "$dir"/ 2>/dev/null || true
  python3 - "$dir" "$root"/tests/model/fixtures/parser/*.param <<'PY'
import os, struct, sys, zlib
out = sys.argv[1]
for i, name in enumerate(sys.argv[2:8]):
    text = open(name, "rb").read()
    blocks = b""
    for pos in range(0, len(text), 700):
        z = zlib.compress(text[pos:pos + 700])
        blocks += struct.pack("<i", len(z)) + z
    for mode in (1, 3):
        open(os.path.join(out, "seed-%d-%d" % (i, mode)), "wb").write(bytes([mode]) + blocks)
open(os.path.join(out, "seed-signature"), "wb").write(b"\x00JAM\x00")
open(os.path.join(out, "seed-plain"), "wb").write(b"\x00GROUP=G\n")
PY
}

status=0
for t in $targets; do
  corpus=$root/fuzz/corpus-$t
  crashes=$build/crashes-$t
  mkdir -p "$corpus" "$crashes"
  if [ -z "$(ls -A "$corpus")" ]; then
    case $t in
      ParamParserFuzz) seed_parser "$corpus" ;;
      PackedFileFuzz) seed_packed "$corpus" ;;
      ScriptFuzz) cp "$root"/tests/scripts/*.pp "$root"/tests/script/fixtures/fuzz/* "$corpus"/ 2>/dev/null || true ;;
      ModbusFuzz) cp "$root"/tests/comm/fixtures/fuzz/* "$corpus"/ 2>/dev/null || true ;;
    esac
  fi
  echo "== $t for $seconds s"
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$crashes/" -print_final_stats=1 "$corpus"; then
    status=1
    echo "!! $t found a fault; inputs in $crashes"
  fi
done
exit $status
