#!/usr/bin/env bash
# Measures the EXIF reader and writer on a folder of real-size JPEGs (4000x3000 with sensor-like noise, about 3-4 MB each).
# Usage: bench/exif_bench.sh [count]   (default 300; the images are made in a temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-300}"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=OFF >/dev/null
cmake --build build-release --target exif_bench >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A few distinct camera-like images, then copies of them up to the count.
for i in 0 1 2 3 4; do
  ffmpeg -loglevel error -f lavfi -i "testsrc2=size=4000x3000:rate=1" -vf "noise=alls=10:allf=t" \
    -frames:v 1 -q:v 2 -ss "$i" "$work/seed_$i.jpg"
  exiftool -q -overwrite_original -Make=BenchCam -Model="Bench $i" -Orientation=1 \
    -DateTimeOriginal="2021:05:06 10:11:1$i" -SubSecTimeOriginal=345 \
    -GPSLatitude=47.37$i -GPSLatitudeRef=N -GPSLongitude=8.54$i -GPSLongitudeRef=E \
    -GPSAltitude=408.5 -GPSAltitudeRef=0 -GPSImgDirection=12$i -GPSImgDirectionRef=T "$work/seed_$i.jpg"
done
mkdir "$work/images"
for ((n = 0; n < count; n++)); do cp "$work/seed_$((n % 5)).jpg" "$(printf '%s/images/IMG_%04d.jpg' "$work" "$n")"; done
du -sh "$work/images" | sed 's/^/folder: /'
build-release/exif_bench "$work/images"
