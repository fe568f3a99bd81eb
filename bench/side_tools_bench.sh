#!/usr/bin/env bash
# Times the tools that rewrite photos outside `process` against the insertion step, per image written, on
# trees of camera-size JPEGs (25 a folder):
#   exif_insert           the insertion step, after the steps before it ran untimed on the same copy
#   process_csv           a CSV row for every image (name, time, position, heading, altitude)
#   interpolate_times     interpolate --data identical_timestamps: every image gets its time written again
#   interpolate_gps       interpolate --data missing_gps on a tree where every other image has no position
# Each run is followed by `sync`; rounds are interleaved, their order rotated; medians and a line
# "RATIO <tool>/exif_insert <x>" each (milliseconds per image written) are printed, and every run is
# checked to have done its work.
# Usage: bench/side_tools_bench.sh [rounds] [images]   (default 3 rounds of 2000 images)
# VORLANE_BENCH_TOOLS=<path> times another vorlane_tools binary.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-3}"
count="${2:-2000}"
per_folder=25

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=OFF >/dev/null
cmake --build build-release --target vorlane_tools make_bench_images >/dev/null
tools="$(realpath "${VORLANE_BENCH_TOOLS:-build-release/vorlane_tools}")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source bench/common.sh
use_bench_user
make_camera_seed

now() { printf '%s' "$EPOCHREALTIME"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fail() { echo "$*" >&2; exit 1; }

folders=$(((count + per_folder - 1) / per_folder))
build-release/make_bench_images "$work/seed.jpg" "$work/made" "$folders" "$count"
images() { find "$1" -name '*.jpg' -not -path '*/.vorlane/*' | sort; }

# The tree for the insertion step: the steps before it done.
cp -r "$work/made" "$work/steps_done"
for step in extract_user_data extract_import_meta_data extract_geotag_data extract_sequence_data \
  extract_upload_params; do
  extra=()
  [[ "$step" == extract_user_data || "$step" == extract_upload_params ]] && extra=(--user_name bench)
  "$tools" --advanced "$step" --import_path "$work/steps_done" "${extra[@]}" >/dev/null 2>&1 ||
    fail "$step failed"
done

# The CSV: a row for every image, matched by its path in the copy the tool runs on.
images "$work/made" | sed "s#^$work/made/#$work/run/#" | awk '{ n = NR - 1
  printf "%s,2022:01:02 %02d:%02d:%02d.250,%.6f,8.6,%d,500\n", $0, 10 + int(n / 3600), int(n / 60) % 60, n % 60, 46 + n * 0.00001, n % 360 }' \
  >"$work/rows.csv"

# The tree for missing_gps: every other image without its position.
cp -r "$work/made" "$work/half_gps"
images "$work/half_gps" | awk 'NR % 2 == 0' >"$work/unplaced"
exiftool -q -overwrite_original -gps:all= -@ "$work/unplaced"
unplaced=$(wc -l <"$work/unplaced")

written_by() {
  case "$1" in
    interpolate_gps) echo "$unplaced" ;;
    *) echo "$count" ;;
  esac
}

# Runs one tool on a fresh copy of its tree; prints the seconds to the end of the sync after it.
run_tool() {
  local name="$1" tree="$work/run" source="$work/made" start synced image
  case "$name" in
    exif_insert) source="$work/steps_done" ;;
    interpolate_gps) source="$work/half_gps" ;;
  esac
  rm -rf "$tree"
  cp -r "$source" "$tree"
  sync
  start="$(now)"
  case "$name" in
    exif_insert) "$tools" --advanced exif_insert --import_path "$tree" ;;
    process_csv)
      "$tools" --advanced process_csv --import_path "$tree" --csv_path "$work/rows.csv" --filename_column 1 \
        --timestamp_column 2 --latitude_column 3 --longitude_column 4 --heading_column 5 --altitude_column 6 ;;
    interpolate_times) "$tools" --advanced interpolate --data identical_timestamps --import_path "$tree" ;;
    interpolate_gps) "$tools" --advanced interpolate --data missing_gps --import_path "$tree" ;;
  esac >"$work/tool.log" 2>&1 || { tail -20 "$work/tool.log" >&2; fail "$name failed"; }
  sync
  synced="$(now)"
  image="$(images "$tree" | tail -1)"
  case "$name" in
    exif_insert) [[ "$(exiftool -s3 -ImageDescription "$image")" == *VORPhotoUUID* ]] ;;
    process_csv) [[ "$(exiftool -s3 -n -GPSAltitude "$image")" == 500 ]] ;;
    interpolate_times) [[ "$(exiftool -s3 -DateTimeOriginal "$image")" == *:* ]] &&
      [[ "$(find "$tree" -newer "$work/rows.csv" -name '*.jpg' | wc -l)" -eq "$count" ]] ;;
    interpolate_gps) [[ "$(exiftool -s3 -ImageHistory "$image")" == *interpolated_gps* ]] ;;
  esac || fail "$name did not do its work on $image"
  rm -rf "$tree"
  awk -v a="$start" -v c="$synced" 'BEGIN { print c - a }'
}

echo "$count images in $folders folders; $rounds rounds; $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
tools_timed=(exif_insert process_csv interpolate_times interpolate_gps)
declare -A times=()
for round in $(seq "$rounds"); do
  line="round $round:"
  for k in "${!tools_timed[@]}"; do
    name="${tools_timed[$(((k + round - 1) % ${#tools_timed[@]}))]}"
    seconds="$(run_tool "$name")" || exit 1
    times[$name]+="$seconds "
    line+=" $name $(printf '%.2f' "$seconds") s"
  done
  echo "$line   (load $(cut -d' ' -f1 /proc/loadavg))"
done

declare -A per_image=()
printf '%-18s %8s %8s %10s\n' "" "images" "median s" "ms/image"
for name in "${tools_timed[@]}"; do
  median_s="$(printf '%s\n' ${times[$name]} | median)"
  per_image[$name]="$(awk -v s="$median_s" -v n="$(written_by "$name")" 'BEGIN { printf "%.3f", s * 1000 / n }')"
  printf '%-18s %8d %8.2f %10s\n' "$name" "$(written_by "$name")" "$median_s" "${per_image[$name]}"
done
for name in process_csv interpolate_times interpolate_gps; do
  echo "RATIO $name/exif_insert $(awk -v a="${per_image[$name]}" -v b="${per_image[exif_insert]}" \
    'BEGIN { printf "%.2f", a / b }') (target 1.50)"
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
