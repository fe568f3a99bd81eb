#!/usr/bin/env bash
# Times `video_process` from end to end on a one-minute 1920x1080 30 fps clip (frames every 2 s, geotagged
# from a GPX track, described and written back), and plain ffmpeg cutting the same frames with the same
# arguments, in the same run, alternately. Prints each run and the medians.
# Usage: bench/video_bench.sh [runs]   (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=OFF >/dev/null
cmake --build build-release --target vorlane_tools -j2 >/dev/null  # the machine is shared: two jobs at most

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/videos"
# Recording ends at 12:35:00 UTC, so the clip starts at 12:34:00.
ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=60" -c:v libx264 \
  -preset veryfast -pix_fmt yuv420p -metadata creation_time=2019-05-01T12:35:00.000000Z "$work/videos/clip.mp4"
{
  echo '<gpx><trk><trkseg>'
  for s in $(seq 0 61); do
    printf '<trkpt lat="%s" lon="8.5"><ele>400</ele><time>2019-05-01T12:%02d:%02dZ</time></trkpt>\n' \
      "$(awk -v s="$s" 'BEGIN { printf "%.6f", 47.0 + s * 0.0001 }')" $((34 + s / 60)) $((s % 60))
  done
  echo '</trkseg></trk></gpx>'
} >"$work/track.gpx"
# A user known to the credentials store, so the run never signs in.
printf '[bench]\nVORSettingsUsername = bench\nVORSettingsUserKey = bench-key\nuser_upload_token = bench-token\n\n' \
  >"$work/config"
export GLOBAL_CONFIG_FILEPATH="$work/config"
unset NODE_CHANNEL_FD

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

ours=()
plain=()
printf '%-4s %14s %14s\n' "run" "video_process s" "ffmpeg s"
for run in $(seq 1 "$runs"); do
  rm -rf "$work/videos/vorlane_sampled_video_frames" "$work/.vorlane" "$work/plain"
  mkdir -p "$work/plain"
  sync
  start="$(now)"
  ffmpeg -i "$work/videos/clip.mp4" -loglevel quiet -vf fps=1/2 -qscale 1 -nostdin "$work/plain/clip_%06d.jpg"
  end="$(now)"
  plain+=("$(elapsed "$start" "$end")")

  sync
  start="$(now)"
  build-release/vorlane_tools --advanced video_process --video_import_path "$work/videos" --user_name bench \
    --geotag_source gpx --geotag_source_path "$work/track.gpx" >"$work/process.log"
  end="$(now)"
  ours+=("$(elapsed "$start" "$end")")

  frames="$(find "$work/plain" -name '*.jpg' | wc -l)"
  described="$(find "$work/videos/vorlane_sampled_video_frames" -name vorlane_image_description_success | wc -l)"
  if [[ "$described" -ne "$frames" ]]; then
    echo "only $described of $frames frames were described; see the log:" >&2
    tail -20 "$work/process.log" >&2
    exit 1
  fi
  printf '%-4s %14s %14s\n' "$run" "${ours[-1]}" "${plain[-1]}"
done
ours_median="$(printf '%s\n' "${ours[@]}" | median)"
plain_median="$(printf '%s\n' "${plain[@]}" | median)"
printf 'median: video_process %s s, ffmpeg %s s, ratio %s (%s frames)\n' "$ours_median" "$plain_median" \
  "$(awk -v a="$ours_median" -v b="$plain_median" 'BEGIN { printf "%.2f", a / b }')" "$frames"
