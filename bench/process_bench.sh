#!/usr/bin/env bash
# Times `process` on trees of camera-size JPEGs (1280x960, about 240 KiB, the EXIF a camera writes with GPS
# and a thumbnail; 25 images a folder) against other ways of doing the same work on fresh copies of the
# same tree:
#   exiftool  exiftool -overwrite_original -r -ImageDescription=<a description as process writes it>
#   exiv2     the exiv2 tool writing only that description into every image
#   mandated_floor  bench/mandated_floor: the files process leaves (listed from a warm-up run of process
#             on the same tree), written with no content computed: each photo copied once to a temporary
#             file beside it, filled to the size process gives it and renamed over it, the log store's
#             files with their sizes; on every core, one syncfs per 1,024 images
#   copy      cp -r of the tree: every byte copied once, but none of the files of the log store
# Each run is followed by `sync`, so every time is the time until the work is on the disk (the tools
# themselves do not flush their files; process does). Rounds are interleaved, their order rotated;
# medians, ratios (a line "RATIO process/<contender> <x>" each), the time per image across the sizes and the
# peak memory of process are printed, and every run is checked to have done its work.
# Usage: bench/process_bench.sh [rounds] [images ...]   (default 3 rounds of 500, 2000 and 8000 images)
# VORLANE_BENCH_TOOLS=<path> times another vorlane_tools binary; VORLANE_BENCH_BASELINE=<path> adds an
# older binary (a build of an earlier commit, say) as one more contender.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-3}"
shift $(($# > 0 ? 1 : 0))
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(500 2000 8000)
per_folder=25

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=OFF >/dev/null
cmake --build build-release --target vorlane_tools make_bench_images mandated_floor >/dev/null
tools="$(realpath "${VORLANE_BENCH_TOOLS:-build-release/vorlane_tools}")"
baseline="${VORLANE_BENCH_BASELINE:+$(realpath "$VORLANE_BENCH_BASELINE")}"
for program in exiftool exiv2 ffmpeg /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "$program is missing (scripts/install_deps.sh lists it)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source bench/common.sh
use_bench_user

make_camera_seed
echo "seed: $(stat -c %s "$work/seed.jpg") bytes, $(exiftool -s -G "$work/seed.jpg" | wc -l) tags;" \
  "$per_folder images a folder; $rounds rounds; $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

now() { printf '%s' "$EPOCHREALTIME"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms_per_image() { awk -v s="$1" -v n="$2" 'BEGIN { printf "%.3f", s * 1000 / n }'; }
fail() { echo "$*" >&2; exit 1; }

# The ImageDescription of an image as exiftool reads it.
description_of() { exiftool -s3 -ImageDescription "$1"; }

# Checks of the work done, outside the timed span. A sample of images: first, middle and last.
sample_images() { find "$1" -name '*.jpg' -not -path '*/.vorlane/*' | sort | awk -v n="$2" 'NR == 1 || NR == int(n / 2) || NR == n'; }
check_process() {
  local tree="$1" count="$2" described image
  described="$(find "$tree" -name vorlane_image_description_success | wc -l)"
  [[ "$described" -eq "$count" ]] || fail "process described $described of $count images"
  for image in $(sample_images "$tree" "$count"); do
    local record="$(dirname "$image")/.vorlane/logs/$(basename "$image" .jpg)/vorlane_image_description.json"
    local uuid="$(sed -n 's/^ *"VORPhotoUUID": "\(.*\)",\{0,1\}$/\1/p' "$record")"
    [[ -n "$uuid" && "$(description_of "$image")" == *"\"VORPhotoUUID\": \"$uuid\""* ]] ||
      fail "$image lacks its description"
  done
}
check_description() {
  local tree="$1" count="$2" text="$3" image
  for image in $(sample_images "$tree" "$count"); do
    [[ "$(description_of "$image")" == "$text" ]] || fail "$image lacks the description"
  done
}
# The floor left the files process left in the warm-up run, no more, no fewer, and each photo begins with
# its original bytes.
check_floor() {
  local tree="$1" count="$2" made="$3" image
  stamped_names "$tree" | cmp -s - "$work/process_names" ||
    fail "mandated_floor left other files than process: $(stamped_names "$tree" | diff - "$work/process_names" | head -5)"
  for image in $(sample_images "$made" "$count"); do
    cmp -s -n "$(stat -c %s "$image")" "$image" "$tree/${image#"$made"/}" || fail "mandated_floor changed $image"
  done
}
check_copy() {
  [[ "$(find "$1" -name '*.jpg' | wc -l)" -eq "$2" ]] || fail "the copy lacks images"
  cmp -s "$(sample_images "$1" "$2" | tail -1)" "$(sample_images "$3" "$2" | tail -1)" || fail "the copy differs"
}

# Runs one contender on a fresh copy of the tree; prints "<seconds to the end of the tool> <seconds to the
# end of the sync after it> <peak kB>".
run_contender() {
  local name="$1" made="$2" count="$3" tree="$work/run" start end synced
  rm -rf "$tree"
  [[ "$name" == copy ]] || cp -r "$made" "$tree"
  sync
  start="$(now)"
  case "$name" in
    process | baseline)
      local binary="$tools"
      [[ "$name" == baseline ]] && binary="$baseline"
      /usr/bin/time -f %M -o "$work/rss" "$binary" process --import_path "$tree" --user_name bench \
        >"$work/process.log" 2>&1 || { tail -20 "$work/process.log" >&2; fail "process failed"; } ;;
    exiftool)
      exiftool -overwrite_original -r -ImageDescription="$description" "$tree" >"$work/exiftool.log" 2>&1
      echo 0 >"$work/rss" ;;
    exiv2)
      find "$tree" -name '*.jpg' -print0 |
        xargs -0 exiv2 -M"set Exif.Image.ImageDescription Ascii $description" mo
      echo 0 >"$work/rss" ;;
    mandated_floor)
      build-release/mandated_floor "$work/listing" "$tree" >"$work/floor.log" 2>&1 ||
        fail "mandated_floor failed: $(cat "$work/floor.log")"
      echo 0 >"$work/rss" ;;
    copy)
      cp -r "$made" "$tree"
      echo 0 >"$work/rss" ;;
  esac
  end="$(now)"
  sync
  synced="$(now)"
  case "$name" in
    process | baseline) check_process "$tree" "$count" ;;
    exiftool)
      grep -q "^ *$count image files updated" "$work/exiftool.log" || fail "exiftool: $(cat "$work/exiftool.log")"
      check_description "$tree" "$count" "$description" ;;
    exiv2) check_description "$tree" "$count" "$description" ;;
    mandated_floor) check_floor "$tree" "$count" "$made" ;;
    copy) check_copy "$tree" "$count" "$made" ;;
  esac
  rm -rf "$tree"
  awk -v a="$start" -v b="$end" -v c="$synced" -v m="$(cat "$work/rss")" 'BEGIN { print b - a, c - a, m }'
}

contenders=(process exiftool exiv2 mandated_floor copy)
[[ -n "$baseline" ]] && contenders+=(baseline)
summary=()
declare -A per_image
for count in "${sizes[@]}"; do
  folders=$(((count + per_folder - 1) / per_folder))
  made="$work/made"
  rm -rf "$made"
  build-release/make_bench_images "$work/seed.jpg" "$made" "$folders" "$count"
  # The description exiftool and exiv2 write: the one process wrote into an image (also a warm-up run);
  # the files it left are the floor's listing and what the floor is checked against.
  cp -r "$made" "$work/warm"
  "$tools" process --import_path "$work/warm" --user_name bench >/dev/null 2>&1
  description="$(description_of "$work/warm/drive_0/IMG_00000.jpg")"
  [[ -n "$description" ]] || fail "process wrote no description"
  floor_listing "$work/warm" >"$work/listing"
  stamped_names "$work/warm" >"$work/process_names"
  rm -rf "$work/warm"
  echo "== $count images in $folders folders, $(du -sh "$made" | cut -f1); description ${#description} bytes;" \
    "process leaves $(($(wc -l <"$work/process_names") / count)) files per image, the photo among them"

  declare -A tool_times=() synced_times=()
  rss_peak=0
  for round in $(seq "$rounds"); do
    line="round $round:"
    for k in "${!contenders[@]}"; do
      name="${contenders[$(((k + round - 1) % ${#contenders[@]}))]}"
      run_contender "$name" "$made" "$count" >"$work/times" || exit 1
      read -r tool_s synced_s rss <"$work/times"
      tool_times[$name]+="$tool_s "
      synced_times[$name]+="$synced_s "
      [[ "$name" == process && "$rss" -gt "$rss_peak" ]] && rss_peak="$rss"
      line+=" $name $(printf '%.2f' "$synced_s") s"
    done
    echo "$line   (load $(cut -d' ' -f1 /proc/loadavg))"
  done

  printf '%-15s %12s %12s %14s\n' "" "median s" "ms/image" "to disk ms/img"
  declare -A medians=()
  for name in "${contenders[@]}"; do
    tool_median="$(printf '%s\n' ${tool_times[$name]} | median)"
    medians[$name]="$(printf '%s\n' ${synced_times[$name]} | median)"
    printf '%-15s %12.2f %12s %14s\n' "$name" "${medians[$name]}" "$(ms_per_image "$tool_median" "$count")" \
      "$(ms_per_image "${medians[$name]}" "$count")"
  done
  per_image[$count]="$(ms_per_image "${medians[process]}" "$count")"
  for name in mandated_floor exiftool exiv2; do echo "RATIO process/$name $(ratio "${medians[process]}" "${medians[$name]}")"; done
  echo "load $(cut -d' ' -f1-3 /proc/loadavg)"
  result="process/mandated_floor $(ratio "${medians[process]}" "${medians[mandated_floor]}") (target 1.50)"
  result+=", process/exiftool $(ratio "${medians[process]}" "${medians[exiftool]}") (target 0.15)"
  result+=", process/exiv2 $(ratio "${medians[process]}" "${medians[exiv2]}") (target 0.80)"
  result+=", process/copy $(ratio "${medians[process]}" "${medians[copy]}")"
  [[ -n "$baseline" ]] && result+=", process/baseline $(ratio "${medians[process]}" "${medians[baseline]}")"
  result+="; process peak memory $((rss_peak / 1024)) MiB (target 64)"
  echo "$result"
  summary+=("$count: $result")
done

echo "== summary (load $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%s\n' "${summary[@]}"
if [[ ${#sizes[@]} -gt 1 ]]; then
  line="process ms/image to disk:"
  for count in "${sizes[@]}"; do line+=" $count: ${per_image[$count]}"; done
  spread="$(printf '%s\n' "${per_image[@]}" | awk '
    { v[NR] = $1; s += $1 } END { m = s / NR; w = 0; for (i in v) { d = (v[i] - m) / m; if (d < 0) d = -d; if (d > w) w = d }
      printf "%.0f", w * 100 }')"
  echo "$line; the farthest $spread% from their mean (target 15%)"
fi
