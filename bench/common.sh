# Pieces the benchmark scripts share; sourced, with `work` (a scratch folder) and `tools` (the
# vorlane_tools binary) set by the script.

# A user known to the credentials store, so that a run never signs in.
use_bench_user() {
  printf '[bench]\nVORSettingsUsername = bench\nVORSettingsUserKey = bench-key\nuser_upload_token = bench-token\n\n' \
    >"$work/config"
  export GLOBAL_CONFIG_FILEPATH="$work/config"
  unset NODE_CHANNEL_FD
}

# $work/seed.jpg, a camera-size photo (1280x960, about 240 KiB): sensor-like noise compresses as a
# camera's photos do; a camera's tags, GPS and a thumbnail.
make_camera_seed() {
  ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1280x960:rate=1" -vf "noise=alls=8:allf=t" -frames:v 1 \
    -q:v 3 "$work/seed.jpg"
  ffmpeg -loglevel error -i "$work/seed.jpg" -vf scale=160:120 -q:v 5 "$work/thumbnail.jpg"
  exiftool -q -overwrite_original -Make=Canon -Model="Canon EOS 80D" -Orientation#=1 -XResolution=72 \
    -YResolution=72 -ResolutionUnit=inches -Software="Firmware 1.0.2" -ModifyDate="2021:05:06 10:00:00" \
    -YCbCrPositioning=Centered -ExposureTime=1/250 -FNumber=8 -ExposureProgram#=2 -ISO=100 -ExifVersion=0231 \
    -DateTimeOriginal="2021:05:06 10:00:00" -CreateDate="2021:05:06 10:00:00" -OffsetTime=+02:00 \
    -SubSecTimeOriginal=42 -ShutterSpeedValue=1/250 -ApertureValue=8 -ExposureCompensation=0 \
    -MaxApertureValue=3.5 -MeteringMode#=5 -Flash#=16 -FocalLength=24 -ColorSpace#=1 -ExifImageWidth=1280 \
    -ExifImageHeight=960 -WhiteBalance#=0 -ExposureMode#=0 -SceneCaptureType#=0 -SerialNumber=123456789 \
    -LensModel="EF-S18-55mm" -GPSVersionID=2.3.0.0 -GPSLatitude=47.3769 -GPSLatitudeRef=N -GPSLongitude=8.5417 \
    -GPSLongitudeRef=E -GPSAltitude=408 -GPSAltitudeRef=0 -GPSTimeStamp=08:00:00 -GPSDateStamp=2021:05:06 \
    -GPSSpeed=0 -GPSImgDirection=90 -GPSImgDirectionRef=T -GPSMapDatum=WGS-84 \
    "-ThumbnailImage<=$work/thumbnail.jpg" "$work/seed.jpg"
}

server_pid=""
stop_service() {
  if [[ -n "$server_pid" ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=""
}

# A fresh local stand-in service with its own data (extra arguments go to it), and the user signed in.
start_service() {
  stop_service
  rm -rf "$work/service" "$work/credentials"
  build-release/vorlane_devserver --data "$work/service" --user bench@example.com:bench-password:777 \
    --lifetime 3600 "$@" >"$work/service.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do grep -q "^listening on " "$work/service.log" && break; sleep 0.1; done
  local base_url
  base_url="$(sed -n 's/^listening on //p' "$work/service.log")"
  export VORLANE_GRAPH_API_ENDPOINT="$base_url" VORLANE_UPLOAD_ENDPOINT="$base_url/vorlane_public_uploads"
  "$tools" --advanced authenticate --user_name bench --user_email bench@example.com \
    --user_password bench-password >/dev/null
}

# The names of the files under a tree, relative to it, time stamps of history copies as {stamp}: two runs
# at different times compare equal when they left the same files.
stamped_names() {
  (cd "$1" && find . -type f -printf '%P\n') | sed -E 's#[0-9]{4}(_[0-9]{2}){5}#{stamp}#g' | sort
}

# The listing bench/mandated_floor reads, from a tree of make_bench_images that `process` has run on: a line
# "<bytes> <path>" for each file it left (the photos too), the path with {folder} for the folder, {stem} for
# the image and {stamp} for the time stamp, the bytes the mean over the files of that name.
floor_listing() {
  (cd "$1" && find . -type f -printf '%s %P\n') |
    sed -E 's#^([0-9]+) drive_[0-9]+/#\1 {folder}/#; s#IMG_[0-9]{5}#{stem}#g; s#[0-9]{4}(_[0-9]{2}){5}#{stamp}#g' |
    awk '{ path = substr($0, index($0, " ") + 1); sum[path] += $1; n[path]++ }
      END { for (p in sum) printf "%d %s\n", sum[p] / n[p] + 0.5, p }' | sort -k2
}
