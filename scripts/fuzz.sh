#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs one of them.
# Usage: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]   (TARGET: a fuzz/<target>_entry.cpp)
#        scripts/fuzz.sh --list
# The run starts from the checked-in seeds in fuzz/corpus/TARGET; inputs it discovers go to
# build-fuzz/corpus/TARGET and findings to build-fuzz/findings/TARGET/. Copy every finding into
# fuzz/corpus/TARGET once mended: the test suite replays that folder on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--list" ]; then
  for f in fuzz/*_entry.cpp; do basename "$f" _entry.cpp; done
  exit 0
fi
target="${1:?usage: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]}"
seconds="${2:-60}"
shift $(( $# >= 2 ? 2 : 1 ))
[ -f "fuzz/${target}_entry.cpp" ] || { echo "no fuzz target $target (scripts/fuzz.sh --list)" >&2; exit 2; }
CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLANE_FUZZ=ON \
  -DVORLANE_TESTS=OFF >/dev/null
cmake --build build-fuzz --target "fuzz_$target"
mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target" "fuzz/corpus/$target"
exec "build-fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="build-fuzz/findings/$target/" "$@" "build-fuzz/corpus/$target" "fuzz/corpus/$target"
