#!/usr/bin/env bash
# Times process_and_upload of COUNT small geotagged JPEGs (default 2000) against the local stand-in service
# on loopback, with a release build, and splits the time into processing, selecting the images to upload,
# zipping and hashing, and sending. Then measures the peak memory of uploading one sequence several times
# larger than the largest chunk (32 MiB).
# Usage: bench/upload_bench.sh [count] [big image MiB]   (defaults 2000 and 40; four big images)
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-2000}"
big_mib="${2:-40}"

# The stand-in service is built with the tests.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANE_TESTS=ON >/dev/null
cmake --build build-release --target vorlane_tools vorlane_devserver geotag_samples >/dev/null

work="$(mktemp -d)"
server_pid=""
stop_service() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap stop_service EXIT

build-release/vorlane_devserver --data "$work/service" --user bench@example.com:bench-password:777 \
  --lifetime 1800 >"$work/service.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do grep -q "^listening on " "$work/service.log" && break; sleep 0.1; done
base_url="$(sed -n 's/^listening on //p' "$work/service.log")"
export VORLANE_GRAPH_API_ENDPOINT="$base_url"
export VORLANE_UPLOAD_ENDPOINT="$base_url/vorlane_public_uploads"
export GLOBAL_CONFIG_FILEPATH="$work/credentials"
export NO_PROXY=127.0.0.1 no_proxy=127.0.0.1
build-release/vorlane_tools --advanced authenticate --user_name bench --user_email bench@example.com \
  --user_password bench-password

now() { printf '%s' "$EPOCHREALTIME"; }

# Runs a command under /usr/bin/time, every output line prefixed with the time it was printed.
timed_run() {
  local name="$1"
  shift
  /usr/bin/time -v -o "$work/$name.time" "$@" 2>"$work/$name.err" |
    while IFS= read -r line; do printf '%s %s\n' "$(now)" "$line"; done >"$work/$name.out"
}

# Time of the first output line holding the text.
line_time() { grep -m1 -F "$2" "$work/$1.out" | cut -d' ' -f1; }
max_rss_mib() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/$1.time"; }
# From the requests the service received, per sequence: zipping and hashing runs from the end of the
# previous sequence (or from the selection) until the first offset request of the sequence's session key;
# sending runs from there to its finishing call. Prints "zip_seconds send_seconds sequences chunk_requests".
upload_split() {
  node -e '
    const [url, selected] = [process.argv[1], Number(process.argv[2])];
    require("http").get(url + "/_control/requests", response => {
      let text = "";
      response.on("data", d => text += d).on("end", () => {
        const requests = JSON.parse(text);
        const firstOffset = new Map();
        for (const r of requests)
          if (r.route === "offset" && !firstOffset.has(r.target)) firstOffset.set(r.target, r.time);
        const finishes = requests.filter(r => r.route === "finish").map(r => r.time);
        const starts = [...firstOffset.values()];
        let zip = 0, send = 0, previous = selected;
        starts.forEach((start, i) => {
          zip += start - previous;
          send += finishes[i] - start;
          previous = finishes[i];
        });
        const chunks = requests.filter(r => r.route === "chunk").length;
        console.log(`${zip.toFixed(2)} ${send.toFixed(2)} ${starts.length} ${chunks}`);
      });
    });' "$base_url" "$1"
}
span() { node -e 'console.log((Number(process.argv[2]) - Number(process.argv[1])).toFixed(2))' "$1" "$2"; }

# --- 1. many small images ---
mkdir -p "$work/photos"
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=640x480:rate=25" -frames:v "$count" -q:v 5 "$work/photos/IMG_%05d.jpg"
build-release/geotag_samples "$work/photos" "2021-05-06 10:11:12" 47.3769 8.5417 2 8 >/dev/null
echo "$count images, $(du -sh "$work/photos" | cut -f1) in all"

start="$(now)"
timed_run small build-release/vorlane_tools process_and_upload --import_path "$work/photos" --user_name bench || true
end="$(now)"
processed="$(line_time small "Process done.")"
selected="$(line_time small "images with valid vorlane tags")"
read -r zip_seconds send_seconds sequences chunks <<<"$(upload_split "$selected")"
grep -q "Done uploading $count images." "$work/small.out" || { echo "upload did not complete:"; cat "$work/small.out" "$work/small.err"; exit 1; }

echo "process_and_upload of $count images: $(span "$start" "$end") s, peak memory $(max_rss_mib small) MiB"
echo "  processing (six steps, up to \"Process done.\"):   $(span "$start" "$processed") s"
echo "  selecting (scan, description check, grouping):   $(span "$processed" "$selected") s"
echo "  zipping and hashing ($sequences sequences):          $zip_seconds s"
echo "  sending and finishing ($chunks chunk requests):       $send_seconds s"
echo "  from the selection to the end, all in:             $(span "$selected" "$end") s"

# --- 2. one sequence several times the largest chunk ---
mkdir -p "$work/big"
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=640x480:rate=25" -frames:v 4 -q:v 5 "$work/big/IMG_%02d.jpg"
for image in "$work"/big/IMG_*.jpg; do head -c "$((big_mib * 1048576))" /dev/urandom >>"$image"; done
build-release/geotag_samples "$work/big" "2021-05-06 12:00:00" 47.3769 8.5417 2 8 >/dev/null
timed_run big build-release/vorlane_tools process_and_upload --import_path "$work/big" --user_name bench || true
grep -q "Done uploading 4 images." "$work/big.out" || { echo "upload did not complete:"; cat "$work/big.out" "$work/big.err"; exit 1; }
archive_mib="$(du -m "$work"/service/uploads/*.zip | sort -n | tail -n 1 | cut -f1)"
echo "one sequence of 4 images, archive $archive_mib MiB: peak memory $(max_rss_mib big) MiB"
