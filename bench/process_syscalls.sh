#!/usr/bin/env bash
# Counts the system calls of `process` per image, step by step (each step run on its own as its tool
# does, in the order process runs them) and for the whole command, with strace -f -c on a tree of
# camera-size JPEGs; then those of bench/mandated_floor leaving the same files (listed from the run of
# process), and for both the lines "SYSCALLS <name> per image <n>" and "SYSCALLS <name> failed per image <n>"
# with the calls that failed.
# Usage: bench/process_syscalls.sh [images] [folders]   (default 200 in 8)
# VORLANE_BENCH_TOOLS=<path> counts another vorlane_tools binary.
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-200}"
folders="${2:-8}"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=OFF >/dev/null
cmake --build build-release --target vorlane_tools make_bench_images mandated_floor >/dev/null
tools="$(realpath "${VORLANE_BENCH_TOOLS:-build-release/vorlane_tools}")"
command -v strace >/dev/null || { echo "strace is missing" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source bench/common.sh
use_bench_user

make_camera_seed
build-release/make_bench_images "$work/seed.jpg" "$work/made" "$folders" "$count"

# The calls of one strace summary per image: all, failed, then "<name>=<calls>[/<failed>]" for the calls
# made at least every other image, most made first.
per_image() {
  awk -v n="$count" '
    $1 ~ /^[0-9.]+$/ && NF >= 5 {
      failed = NF == 6 ? $5 : 0
      if ($NF == "total") { all = $4; all_failed = failed; next }
      if ($4 / n < 0.5) next
      k++; calls[k] = $4
      text[k] = sprintf("%s=%.1f%s", $NF, $4 / n, failed ? sprintf("/%.1f", failed / n) : "")
    }
    END {
      printf "%7.1f %7.1f ", all / n, all_failed / n
      for (i = 1; i <= k; i++) {
        best = 0
        for (j = 1; j <= k; j++) if (!(j in done) && (best == 0 || calls[j] > calls[best])) best = j
        done[best] = 1; printf " %s", text[best]
      }
      printf "\n"
    }' "$1"
}

printf '%-26s %7s %7s  %s\n' "$count images, $folders folders" "calls" "failed" "per image, calls made at least every other image"
rm -rf "$work/tree" && cp -r "$work/made" "$work/tree"
for tool in extract_user_data extract_import_meta_data extract_geotag_data extract_sequence_data \
  extract_upload_params exif_insert; do
  extra=()
  [[ "$tool" == extract_user_data || "$tool" == extract_upload_params ]] && extra=(--user_name bench)
  strace -f -c -o "$work/strace.txt" "$tools" --advanced "$tool" --import_path "$work/tree" "${extra[@]}" >/dev/null
  printf '%-26s %s\n' "$tool" "$(per_image "$work/strace.txt")"
done
rm -rf "$work/tree" && cp -r "$work/made" "$work/tree"
strace -f -c -o "$work/strace.txt" "$tools" process --import_path "$work/tree" --user_name bench >/dev/null
printf '%-26s %s\n' "process" "$(per_image "$work/strace.txt")"
floor_listing "$work/tree" >"$work/listing"
rm -rf "$work/floor" && cp -r "$work/made" "$work/floor"
strace -f -c -o "$work/strace_floor.txt" build-release/mandated_floor "$work/listing" "$work/floor" >/dev/null
printf '%-26s %s\n' "mandated_floor" "$(per_image "$work/strace_floor.txt")"
[[ "$(stamped_names "$work/floor")" == "$(stamped_names "$work/tree")" ]] ||
  { echo "mandated_floor left other files than process" >&2; exit 1; }

# "SYSCALLS <name> per image <n>" and "SYSCALLS <name> failed per image <n>: <call>=<failed per image> ...".
totals() {
  awk -v n="$count" -v name="$2" '
    $1 ~ /^[0-9.]+$/ && NF >= 5 {
      if ($NF == "total") { all = $4; all_failed = NF == 6 ? $5 : 0; next }
      if (NF == 6) failing = failing sprintf(" %s=%.2f", $NF, $5 / n)
    }
    END {
      printf "SYSCALLS %s per image %.1f\n", name, all / n
      printf "SYSCALLS %s failed per image %.1f:%s\n", name, all_failed / n, failing
    }' "$1"
}
totals "$work/strace.txt" process
totals "$work/strace_floor.txt" mandated_floor
