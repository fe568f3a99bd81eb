#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and demo vorlane_tools, and for the checks of CI:
# the clang build, the build against Exiv2 0.28 (compiled from source) and the Debian package.
# As root it installs what is missing; otherwise it prints the command to run.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libexiv2-dev libcurl4-openssl-dev nlohmann-json3-dev libpugixml-dev libzip-dev
  libssl-dev uuid-dev libcpp-httplib-dev libgtest-dev libgmock-dev
  ffmpeg libimage-exiftool-perl nodejs ca-certificates unzip time openssl clang-format exiv2 groff-base
  libjs-leaflet chromium
  clang-14 zlib1g-dev libexpat1-dev xz-utils dpkg-dev file lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
