#!/usr/bin/env bash
# Times `upload` of four sequences over a slow line (the stand-in service lets each connection take
# RATE bytes a second) with one sequence at a time and with --number_threads 3, each run against a
# fresh service, and checks that both runs made the same archives.
# Usage: bench/upload_threads_bench.sh [MiB per sequence] [bytes per second]   (default 8 and 4000000)
set -euo pipefail
cd "$(dirname "$0")/.."
mib="${1:-8}"
rate="${2:-4000000}"

# The stand-in service is built with the tests.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=ON >/dev/null
cmake --build build-release --target vorlane_tools vorlane_devserver make_bench_images >/dev/null

tools=build-release/vorlane_tools
work="$(mktemp -d)"
source bench/common.sh
trap 'stop_service; rm -rf "$work"' EXIT
export GLOBAL_CONFIG_FILEPATH="$work/credentials" NO_PROXY=127.0.0.1 no_proxy=127.0.0.1
unset NODE_CHANNEL_FD

# Four sequences of eight images, each image padded with random bytes to reach the size asked for.
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1280x960:rate=1" -frames:v 1 -q:v 2 "$work/seed.jpg"
build-release/make_bench_images "$work/seed.jpg" "$work/processed" 4 32
for image in "$work"/processed/*/IMG_*.jpg; do head -c "$((mib * 1048576 / 8))" /dev/urandom >>"$image"; done
start_service --bytes-per-second "$rate"
build-release/vorlane_tools process --import_path "$work/processed" --user_name bench >/dev/null

now() { date +%s.%N; }
echo "4 sequences of $mib MiB over a line of $rate bytes a second per connection; load $(cut -d' ' -f1-3 /proc/loadavg)"
for threads in 1 3; do
  rm -rf "$work/copy"
  cp -a "$work/processed" "$work/copy"
  start_service --bytes-per-second "$rate"
  start="$(now)"
  build-release/vorlane_tools upload --import_path "$work/copy" --advanced --number_threads "$threads" >"$work/upload.log"
  end="$(now)"
  grep -q "^Done uploading 32 images\.$" "$work/upload.log" || { echo "upload did not finish:"; cat "$work/upload.log"; exit 1; }
  ls "$work/service/uploads" | sort >"$work/archives_$threads"
  echo "--number_threads $threads: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s"
done
cmp -s "$work/archives_1" "$work/archives_3" && echo "same archives (session keys) in both runs" ||
  { echo "the runs made different archives"; exit 1; }
