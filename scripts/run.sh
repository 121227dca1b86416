#!/usr/bin/env bash
# Builds the program and starts it against the simulated drive: a drive of
# type KVF-T4 at address 1 on a pseudo-terminal, with the line settings of
# the program's settings file, in the project the program opens.
# Installs the Debian packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs"

bin=$(cd "$build" && pwd)
cli="$bin/korvatune-cli"
link="$bin/ttyKT-sim"
type=${KT_SIM_TYPE:-KVF-T4}

"$cli" sim --type "$type" --addr 1 --pty "$link" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { echo "the simulated drive did not start" >&2; exit 1; }

# The program opens the simulated line and finds the drive in its project.
"$cli" settings SERIAL PORT "$link"
"$cli" settings --file "$bin/korvatune.dsk" 1 TYPE "$type"
"$cli" settings --file "$bin/korvatune.dsk" 1 TITLE "Simulated $type"
"$cli" settings --file "$bin/korvatune.dsk" 1 PARAM 1
echo "Simulated $type at address 1 on $link"

"$bin/korvatune" "$@"
