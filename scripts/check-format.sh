#!/usr/bin/env bash
# Fails when a C++ source differs from what the root .clang-format makes of it.
# Usage: check-format.sh [--fix] [file ...]   (default: every tracked source)
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
[ ${#files[@]} -eq 0 ] && exit 0
if [ $fix -eq 1 ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/kt-format.$$; then
  grep -E '^[^ ].*(warning|error):' /tmp/kt-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  rm -f /tmp/kt-format.$$
  echo "Run scripts/check-format.sh --fix to apply the project's .clang-format." >&2
  exit 1
fi
rm -f /tmp/kt-format.$$
