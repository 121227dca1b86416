#!/usr/bin/env bash
# A quick loop while working, not a replacement for scripts/test.sh: one
# plain Release tree (build/quick), only the test programs of the folders
# that changed against a base (default HEAD: uncommitted and untracked
# files), and only those run.
#   scripts/test.sh --changed [BASE]      e.g. --changed origin/main
# A change in src/<folder> or tests/<folder> runs kt_test_<folder> (the
# windows' folder, ui, runs kt_test_ui); a change to the build or to
# tests/support runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-HEAD}
jobs=$(nproc)

scripts/install-deps.sh

mapfile -t files < <({ git diff --name-only "$base"; git ls-files --others --exclude-standard; } | sort -u)
all=(app comm model files scope script motor sim e2e ui)
folders=()
for f in "${files[@]}"; do
  case $f in
    CMakeLists.txt | */CMakeLists.txt | cmake/* | tests/support/*) folders=("${all[@]}"); break ;;
    src/cli/*) folders+=(e2e) ;;
    src/main.cpp | translations/*) folders+=(ui) ;;
    src/*/* | tests/*/*)
      folder=${f#*/}
      folder=${folder%%/*}
      [[ " ${all[*]} " == *" $folder "* ]] && folders+=("$folder")
      ;;
  esac
done
mapfile -t folders < <(printf '%s\n' "${folders[@]}" | sort -u | sed '/^$/d')
if [ ${#folders[@]} -eq 0 ]; then
  echo "no sources changed against $base"
  exit 0
fi
targets=()
for folder in "${folders[@]}"; do
  if [ "$folder" = ui ]; then targets+=(kt_test_ui); else targets+=("kt_test_$folder"); fi
done
echo "changed: ${folders[*]}"

build=build/quick
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON \
      -DKT_BUILD_UI=ON -DKT_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}" korvatune-cli
labels=$(IFS='|'; echo "^(${folders[*]})\$")
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" --timeout 600 -L "$labels"
