#!/usr/bin/env bash
# Builds the program and the whole test suite against Exiv2 0.28 and runs the suite: the program must
# behave the same with both Exiv2 series. Exiv2 0.28 is compiled from its source tarball into a private
# prefix inside build-exiv2-0.28/, once (a later run reuses it). The tree is built without sanitizers and
# without optimisation (the sanitized suite in build/ covers memory errors; here only the library differs,
# and -O0 compiles quickest), with warnings as errors, by $CXX when set (CI uses clang++-14).
# Usage: scripts/check_exiv2_028.sh [ctest options...]
# The source is ../shared/third_party/exiv2-0.28.5.tar.xz beside the checkout, or $VORLANE_EXIV2_SOURCE.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh

tree=build-exiv2-0.28
exiv2_dir="$PWD/$tree/exiv2"
prefix="$exiv2_dir/prefix"
source_tarball="${VORLANE_EXIV2_SOURCE:-../shared/third_party/exiv2-0.28.5.tar.xz}"
source scripts/compiler_cache.sh

if [ ! -f "$prefix/lib/cmake/exiv2/exiv2Config.cmake" ]; then
  [ -f "$source_tarball" ] || { echo "no Exiv2 0.28 source at $source_tarball" >&2; exit 1; }
  echo "== Building Exiv2 0.28 into $prefix"
  rm -rf "$exiv2_dir"
  mkdir -p "$exiv2_dir/source"
  tar xf "$source_tarball" -C "$exiv2_dir/source" --strip-components=1
  # Only the library, with what the program uses: no command-line tool, samples, translations, video
  # or BMFF support, and -O1, which compiles in half the time of -O2.
  cmake -S "$exiv2_dir/source" -B "$exiv2_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=ON -DEXIV2_BUILD_EXIV2_COMMAND=OFF -DEXIV2_BUILD_SAMPLES=OFF \
    -DEXIV2_BUILD_UNIT_TESTS=OFF -DEXIV2_ENABLE_NLS=OFF -DEXIV2_ENABLE_INIH=OFF -DEXIV2_ENABLE_BROTLI=OFF \
    -DEXIV2_ENABLE_VIDEO=OFF -DEXIV2_ENABLE_BMFF=OFF "${launcher[@]}" >/dev/null
  cmake --build "$exiv2_dir/build"
  cmake --install "$exiv2_dir/build" >/dev/null
fi

echo "== Building vorlane_tools and its tests against Exiv2 0.28 in $tree"
mkdir -p "$tree"
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O0 -DVORLANE_WERROR=ON \
  -DCMAKE_PREFIX_PATH="$prefix" -Dexiv2_DIR="$prefix/lib/cmake/exiv2" "${cache_options[@]}" >"$tree/configure.log"
grep -q "^-- Exiv2 0\.28\." "$tree/configure.log" || { echo "the build did not pick Exiv2 0.28" >&2; exit 1; }
cmake --build "$tree"
# The programs must load the library of the prefix, not the system's 0.27.
for program in vorlane_tools vorlane_tools_tests; do
  # grep reads the whole list: with -q it could stop early and fail the pipe with ldd's broken pipe.
  ldd "$tree/$program" | grep "libexiv2.so.28 => $prefix/lib/" >/dev/null ||
    { echo "$tree/$program does not load $prefix/lib/libexiv2.so.28" >&2; exit 1; }
done
cd "$tree"
ctest --output-on-failure -j "$(nproc)" "$@"
