#!/usr/bin/env bash
# Times `process` from end to end on trees of small JPEGs, and exiftool writing an ImageDescription of
# the same size into fresh copies of the same trees, in the same run.
# Usage: bench/process_bench.sh [folders:images ...]   (default: 20:2000 320:8000)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(20:2000 320:8000)

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=OFF >/dev/null
cmake --build build-release --target vorlane_tools make_bench_images >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=320x240:rate=1" -frames:v 1 -q:v 4 "$work/seed.jpg"
exiftool -q -overwrite_original -Make=BenchCam -Model=Small -Orientation=1 "$work/seed.jpg"
# A user known to the credentials store, so the run never signs in.
printf '[bench]\nVORSettingsUsername = bench\nVORSettingsUserKey = bench-key\nuser_upload_token = bench-token\n\n' \
  >"$work/config"
export GLOBAL_CONFIG_FILEPATH="$work/config"
unset NODE_CHANNEL_FD

now() { date +%s.%N; }
per_image_ms() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.3f", (b - a) * 1000 / n }'; }

printf '%-16s %14s %14s %8s\n' "tree" "process ms/img" "exiftool ms/img" "ratio"
for size in "${sizes[@]}"; do
  folders="${size%%:*}"
  count="${size##*:}"
  rm -rf "$work/made" "$work/run" "$work/exif"
  build-release/make_bench_images "$work/seed.jpg" "$work/made" "$folders" "$count"
  cp -a "$work/made" "$work/run"
  cp -a "$work/made" "$work/exif"
  sync

  start="$(now)"
  build-release/vorlane_tools process --import_path "$work/run" --user_name bench >"$work/process.log"
  end="$(now)"
  process_ms="$(per_image_ms "$start" "$end" "$count")"
  described="$(find "$work/run" -name vorlane_image_description_success | wc -l)"
  if [[ "$described" -ne "$count" ]]; then
    echo "only $described of $count images were described; see the log:" >&2
    tail -20 "$work/process.log" >&2
    exit 1
  fi

  # The description text of one processed image, written by exiftool into every image of the copy.
  description="$(exiftool -s3 -ImageDescription "$work/run/drive_0/IMG_00000.jpg")"
  sync
  start="$(now)"
  exiftool -q -r -overwrite_original -ImageDescription="$description" "$work/exif"
  end="$(now)"
  exif_ms="$(per_image_ms "$start" "$end" "$count")"
  printf '%-16s %14s %14s %8s\n' "$count in $folders" "$process_ms" "$exif_ms" \
    "$(awk -v a="$process_ms" -v b="$exif_ms" 'BEGIN { printf "%.2f", a / b }')"
done
echo "(description text: ${#description} bytes)"
