#!/usr/bin/env bash
# Builds the program and starts it against the simulated drive.
# Installs the Debian packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs"

exec "$build/korvatune" "$@"
