#!/usr/bin/env bash
# Builds the Debian package in one command: a release build of korvatune and
# korvatune-cli, then cpack. The package's path is the last line printed.
#   scripts/package.sh [build folder]      (default build/package)
# A build folder that is configured already keeps its configuration, so any
# build can be packaged; a new one is configured for a release.
# Install the package with:  sudo apt install ./korvatune_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}

scripts/install-deps.sh dpkg-dev

if [ ! -f "$build/CMakeCache.txt" ]; then
  # Unity batches: the same code, each shared header parsed once per batch.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DKT_BUILD_UI=ON -DKT_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/korvatune_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
deb=$(ls "$build"/korvatune_*.deb)
echo "$deb"
