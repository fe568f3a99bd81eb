#!/usr/bin/env bash
# Fails, listing the includes, when a unit of src/ includes one of a higher layer. Layers from the bottom:
# base; exif, geo, service, video; log_store; steps, upload, camera_support, preview; commands; main.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
layer() {
  case "$1" in
    base | version.hpp) echo 0 ;;
    exif | geo | service | video) echo 1 ;;
    log_store) echo 2 ;;
    steps | upload | camera_support | preview) echo 3 ;;
    commands) echo 4 ;;
    *) echo 5 ;;
  esac
}
bad=()
while IFS= read -r file; do
  folder=${file#src/}
  folder=${folder%%/*}
  own=$(layer "$folder")
  while IFS= read -r included; do
    top=${included%%/*}
    if [ "$(layer "$top")" -gt "$own" ]; then bad+=("$file includes $included"); fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'src/*.cpp' 'src/*.hpp')
if [ ${#bad[@]} -gt 0 ]; then
  echo "These includes point up the layers:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
