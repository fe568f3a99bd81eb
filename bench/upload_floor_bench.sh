#!/usr/bin/env bash
# Times `upload` of a processed tree of camera-size JPEGs to the local stand-in service against the least
# the same work needs on one core: `zip -r -6` of each sequence folder followed by `md5sum` of the
# archives. Rounds are interleaved, each `upload` round against a fresh service (so nothing is resumed);
# medians, their ratio and the upload's peak memory are printed.
# Usage: bench/upload_floor_bench.sh [images] [folders] [rounds] [--number_threads N]  (default 2000 20 3)
# VORLANE_BENCH_TOOLS=<path> times another vorlane_tools binary (an older build, say) on the same tree.
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-2000}"
folders="${2:-20}"
rounds="${3:-3}"
shift $(($# < 3 ? $# : 3))
extra=("$@")

# The stand-in service is built with the tests.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=ON >/dev/null
cmake --build build-release --target vorlane_tools vorlane_devserver make_bench_images >/dev/null
tools="${VORLANE_BENCH_TOOLS:-build-release/vorlane_tools}"

work="$(mktemp -d)"
source bench/common.sh
trap 'stop_service; rm -rf "$work"' EXIT

export GLOBAL_CONFIG_FILEPATH="$work/credentials" NO_PROXY=127.0.0.1 no_proxy=127.0.0.1
unset NODE_CHANNEL_FD

# Camera-size JPEGs (1280x960) with the EXIF a camera writes, GPS included, processed once.
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1280x960:rate=1" -frames:v 1 -q:v 2 "$work/seed.jpg"
exiftool -q -overwrite_original -Make=BenchCam -Model=Road -Orientation=1 -ExposureTime=1/250 -FNumber=2.8 \
  -ISO=100 -FocalLength=4.2 -GPSLatitude=47.1 -GPSLatitudeRef=N -GPSLongitude=8.5 -GPSLongitudeRef=E \
  -ThumbnailImage'<='"$work/seed.jpg" "$work/seed.jpg" 2>/dev/null ||
  exiftool -q -overwrite_original -Make=BenchCam -Model=Road "$work/seed.jpg"
build-release/make_bench_images "$work/seed.jpg" "$work/processed" "$folders" "$count"
start_service
build-release/vorlane_tools process --import_path "$work/processed" --user_name bench >/dev/null
stop_service
echo "$count images in $folders folders, $(du -sh --exclude=.vorlane "$work/processed" | cut -f1) of images;" \
  "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

floor_times=() upload_times=() upload_rss=()
for round in $(seq "$rounds"); do
  rm -rf "$work/copy" "$work/zips"
  cp -a "$work/processed" "$work/copy"
  mkdir "$work/zips"
  sync
  start="$(now)"
  (cd "$work/copy" && for folder in */; do zip -q -r -6 "$work/zips/${folder%/}.zip" "$folder" -x '*/.vorlane/*'; done)
  md5sum "$work"/zips/*.zip >/dev/null
  end="$(now)"
  floor_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")

  rm -rf "$work/copy"
  cp -a "$work/processed" "$work/copy"
  start_service
  sync
  start="$(now)"
  /usr/bin/time -f "%M" -o "$work/rss" "$tools" upload --import_path "$work/copy" "${extra[@]}" >"$work/upload.log"
  end="$(now)"
  grep -q "^Done uploading $count images\.$" "$work/upload.log" || { echo "upload did not finish:"; cat "$work/upload.log"; exit 1; }
  [[ "$(ls "$work/service/uploads" | wc -l)" -eq "$folders" ]] || { echo "the service holds the wrong number of archives"; exit 1; }
  upload_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  upload_rss+=("$(cat "$work/rss")")
  echo "round $round: floor ${floor_times[-1]} s, upload ${upload_times[-1]} s, peak $(($(cat "$work/rss") / 1024)) MiB"
done
stop_service

floor="$(printf '%s\n' "${floor_times[@]}" | median)"
upload="$(printf '%s\n' "${upload_times[@]}" | median)"
rss="$(printf '%s\n' "${upload_rss[@]}" | sort -n | tail -1)"
echo "median: zip -r -6 + md5sum $floor s, upload $upload s, ratio" \
  "$(awk -v a="$upload" -v b="$floor" 'BEGIN { printf "%.2f", a / b }') (target 0.60)"
echo "upload peak memory $((rss / 1024)) MiB; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
