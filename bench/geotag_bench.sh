#!/usr/bin/env bash
# Times extract_geotag_data on small geotagged JPEGs spread over folders, from EXIF and from a GPX trace,
# and counts the system calls of one run.
# Usage: bench/geotag_bench.sh [images] [folders]   (default 2000 in 20; made in a temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-2000}"
folders="${2:-20}"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=OFF >/dev/null
cmake --build build-release --target vorlane_tools >/dev/null
tool="$PWD/build-release/vorlane_tools"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One small camera-like JPEG (640x480, about 30 kB) with time, position, altitude and direction.
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=640x480:rate=1" -frames:v 1 -q:v 4 "$work/seed.jpg"
exiftool -q -overwrite_original -Make=BenchCam -Model=Bench -DateTimeOriginal="2021:05:06 10:00:00" \
  -SubSecTimeOriginal=250 -GPSLatitude=47.37 -GPSLatitudeRef=N -GPSLongitude=8.54 -GPSLongitudeRef=E \
  -GPSAltitude=408.5 -GPSAltitudeRef=0 -GPSImgDirection=120 -GPSImgDirectionRef=T "$work/seed.jpg"

# A trace covering the seed's time, for the GPX source.
{
  echo '<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>'
  for s in 0 1 2 3 4 5 6 7 8 9; do
    echo "<trkpt lat=\"47.3$s\" lon=\"8.5$s\"><ele>40$s</ele><time>2021-05-06T09:59:5${s}Z</time></trkpt>"
    echo "<trkpt lat=\"47.4$s\" lon=\"8.6$s\"><ele>41$s</ele><time>2021-05-06T10:00:0${s}Z</time></trkpt>"
  done
  echo '</trkseg></trk></gpx>'
} >"$work/trace.gpx"

per_folder=$(((count + folders - 1) / folders))
for ((n = 0; n < count; n++)); do
  folder="$(printf '%s/images/folder_%02d' "$work" "$((n / per_folder))")"
  mkdir -p "$folder"
  cp "$work/seed.jpg" "$(printf '%s/IMG_%05d.jpg' "$folder" "$n")"
done
echo "images: $count in $folders folders, $(du -sh "$work/images" | cut -f1)"

fresh() { find "$work/images" -name .vorlane -type d -prune -exec rm -rf {} +; sync; }

timed() {
  local label="$1"
  shift
  /usr/bin/time -f "$label: %e s wall, %U s user, %S s system, %M kB peak" \
    "$tool" --advanced extract_geotag_data --import_path "$work/images" "$@" >"$work/out.txt"
  grep -q "Running geotag_process for $count images" "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
}

for run in 1 2 3; do
  fresh
  timed "exif, first run $run"
done
timed "exif, --rerun over existing records" --rerun
fresh
timed "gpx trace, first run" --geotag_source gpx --geotag_source_path "$work/trace.gpx"
fresh
timed "exif with --offset_time, first run" --offset_time 1

fresh
strace -f -c -o "$work/strace.txt" "$tool" --advanced extract_geotag_data --import_path "$work/images" >/dev/null
echo "system calls of one first run (exif source):"
head -n 25 "$work/strace.txt"
