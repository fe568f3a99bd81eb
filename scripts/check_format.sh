#!/usr/bin/env bash
# Fails, listing the files, when a tracked C++ file differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format)
# Batches of files on every core; clang-format names each file it would change in its reports.
bad=$(git ls-files -z '*.cpp' '*.hpp' | xargs -0 -P "$(nproc)" -n 40 "$format" --dry-run 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  echo "These files are not formatted (run: $format -i <file>):" >&2
  printf '  %s\n' $bad >&2
  exit 1
fi
