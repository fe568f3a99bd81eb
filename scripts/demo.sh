#!/usr/bin/env bash
# The main job from start to end, against the local stand-in of the Vorlane service on loopback:
# installs what is missing and builds, makes two folders of geotagged sample photos, signs a demo user
# in, runs process_and_upload, and shows what the service received. Everything it makes lives in one
# scratch folder (the argument, or a new folder under /tmp); the service is stopped at the end, also
# when a step fails. Nothing is sent anywhere but to 127.0.0.1, and your own credentials are not used.
# Usage: scripts/demo.sh [SCRATCH_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what the demo runs: the program, the stand-in service and the sample maker (not the tests).
scripts/build.sh vorlane_tools vorlane_devserver geotag_samples

demo="${1:-$(mktemp -d /tmp/vorlane_demo.XXXXXX)}"
mkdir -p "$demo"
demo="$(cd "$demo" && pwd)"
echo "== Demo folder: $demo"

server_pid=""
stop_service() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    echo "== Stand-in service stopped"
  fi
}
trap stop_service EXIT

# 1. The stand-in service, with one demo account, on a free loopback port.
build/vorlane_devserver --data "$demo/service" --user demo@example.com:demo-password:4242 --lifetime 900 \
  >"$demo/service.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q "^listening on " "$demo/service.log" && break; sleep 0.1; done
base_url="$(sed -n 's/^listening on //p' "$demo/service.log")"
[ -n "$base_url" ] || { echo "the stand-in service did not start:"; cat "$demo/service.log"; exit 1; }
echo "== Stand-in service listening on $base_url"
export VORLANE_GRAPH_API_ENDPOINT="$base_url"
export VORLANE_UPLOAD_ENDPOINT="$base_url/vorlane_public_uploads"
export GLOBAL_CONFIG_FILEPATH="$demo/config/vorlane_credentials"
export NO_PROXY=127.0.0.1 no_proxy=127.0.0.1

# 2. Sample photos: video test frames, geotagged a few seconds and metres apart along two streets.
make_street() {  # folder, number of photos, first capture time, first latitude and longitude
  mkdir -p "$demo/photos/$1"
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=640x480:rate=1" -frames:v "$2" -q:v 4 "$demo/photos/$1/IMG_%04d.jpg"
  build/geotag_samples "$demo/photos/$1" "$3" "$4" "$5" 2 8
}
make_street street_a 6 "2021-05-06 10:11:12" 47.3769 8.5417
make_street street_b 4 "2021-05-06 11:30:00" 47.3901 8.5102

# 3. Sign the demo user in against the stand-in service; the credentials stay in the demo folder.
build/vorlane_tools --advanced authenticate --user_name demo_user --user_email demo@example.com \
  --user_password demo-password
echo "== Signed in demo_user (credentials in $GLOBAL_CONFIG_FILEPATH)"

# 4. Process and upload.
echo "== vorlane_tools process_and_upload --import_path $demo/photos --user_name demo_user"
status=0
build/vorlane_tools process_and_upload --import_path "$demo/photos" --user_name demo_user || status=$?

# 5. What the service received.
echo "== Uploaded archives, as the stand-in service stored them:"
for archive in "$demo"/service/uploads/*.zip; do
  [ -e "$archive" ] || { echo "(none)"; break; }
  echo "-- $archive"
  unzip -l "$archive"
done
echo "== Markers of one image: $demo/photos/street_a/.vorlane/logs/IMG_0001/"
ls "$demo/photos/street_a/.vorlane/logs/IMG_0001/"
exit "$status"
