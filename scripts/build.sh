#!/usr/bin/env bash
# Configures and builds build/ (sanitizers on: it is the tree the tests run): everything, or only the
# targets given.
# Usage: scripts/build.sh [TARGET...]
# The build type gives NDEBUG and the link flags; with VORLANE_SANITIZE the compile flags of CMakeLists.txt
# then take the code to -O1 -g1 and the tests to -O0 -g1, so what is built is a sanitized -O1 program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
source scripts/compiler_cache.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLANE_SANITIZE=ON -DVORLANE_WERROR=ON \
  "${cache_options[@]}" >/dev/null
cmake --build build ${1:+--target "$@"}
