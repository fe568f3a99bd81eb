#!/usr/bin/env bash
# Builds the Debian package build-deb/vorlane-tools_<version>_amd64.deb from a release build without the
# tests, checks it with lintian, and runs the packaged program. Extra arguments go to the configure step
# (CI adds -DVORLANE_WERROR=ON: the release build must compile without a warning).
# Usage: scripts/build_deb.sh [cmake options...]      then: sudo apt install ./build-deb/vorlane-tools_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_deps.sh
source scripts/compiler_cache.sh
# Debian's build flags with all hardening (-O2, stack protector, fortified functions, read-only
# relocations bound at start), without -g: the packaged program is stripped. Each file is compiled on its
# own (no batches), so a file that misses an include fails here.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
compile_flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /')"
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=OFF "${cache_options[@]}" -DVORLANE_UNITY=OFF \
  -DCMAKE_CXX_FLAGS="$compile_flags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
cmake --build build-deb
rm -f build-deb/vorlane-tools_*.deb
(cd build-deb && cpack -G DEB >/dev/null)
package=$(ls build-deb/vorlane-tools_*_amd64.deb)
echo "== $package"
dpkg-deb --info "$package" | sed -n '/Package:/,$p'
dpkg-deb --contents "$package"

echo "== lintian"
lintian --fail-on error --display-info "$package"

echo "== The packaged program"
unpacked=build-deb/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$package" "$unpacked"
"$unpacked/usr/bin/vorlane_tools" --version
"$unpacked/usr/bin/vorlane_tools" -h
