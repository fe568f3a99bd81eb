# The units of the core library (every source but main.cpp), folder by folder from the lowest layer
# up (README.md, "Layout"). A new .cpp file is listed here.
set(VORLANE_CORE_SOURCES
  # base
  src/base/capture_time.cpp
  src/base/child_process.cpp
  src/base/command_line.cpp
  src/base/console.cpp
  src/base/console_input.cpp
  src/base/coordinates.cpp
  src/base/csv.cpp
  src/base/date_format_match.cpp
  src/base/datetime.cpp
  src/base/description_record.cpp
  src/base/error.cpp
  src/base/file_io.cpp
  src/base/file_move.cpp
  src/base/gps_time.cpp
  src/base/ipc.cpp
  src/base/json_format.cpp
  src/base/local_time.cpp
  src/base/number.cpp
  src/base/ordered_executor.cpp
  src/base/ordered_writes.cpp
  src/base/path_parts.cpp
  src/base/progress_bar.cpp
  src/base/spelling.cpp
  src/base/staged_files.cpp
  src/base/text.cpp
  src/base/utf8.cpp
  src/base/utils.cpp
  # exif
  src/exif/exif_read.cpp
  src/exif/exif_structure.cpp
  src/exif/exif_tags.cpp
  src/exif/exif_write.cpp
  src/exif/jpeg_exif.cpp
  # geo
  src/geo/geo.cpp
  # service
  src/service/api_v4.cpp
  src/service/config.cpp
  src/service/edit_config.cpp
  src/service/http_client.cpp
  src/service/login.cpp
  src/service/retry.cpp
  src/service/sign_in_hint.cpp
  src/service/upload_api_v4.cpp
  # video
  src/video/blackvue_box.cpp
  src/video/byte_lines.cpp
  src/video/ffmpeg.cpp
  src/video/ffprobe.cpp
  src/video/media_tools.cpp
  src/video/mp4_box.cpp
  # log_store
  src/log_store/image_state.cpp
  src/log_store/import_path_lock.cpp
  src/log_store/left_out_files.cpp
  src/log_store/log_folder_index.cpp
  src/log_store/log_root.cpp
  src/log_store/paths.cpp
  src/log_store/property_files.cpp
  src/log_store/recording.cpp
  src/log_store/result_recorder.cpp
  src/log_store/scans.cpp
  src/log_store/step_import_path.cpp
  src/log_store/upload_records.cpp
  # traces
  src/traces/gpmf.cpp
  src/traces/gps_text.cpp
  src/traces/gpx.cpp
  src/traces/gpx_from_blackvue.cpp
  src/traces/gpx_from_exif.cpp
  src/traces/gpx_from_gopro.cpp
  src/traces/nmea.cpp
  # steps
  src/steps/csv_data.cpp
  src/steps/exif_overwrites.cpp
  src/steps/geotag_advice.cpp
  src/steps/geotag_from_trace.cpp
  src/steps/geotag_from_video.cpp
  src/steps/image_description.cpp
  src/steps/image_moves.cpp
  src/steps/import_lists.cpp
  src/steps/insert_VORJson.cpp
  src/steps/interpolation.cpp
  src/steps/local_mapping.cpp
  src/steps/meta_tags.cpp
  src/steps/post_process.cpp
  src/steps/process_csv.cpp
  src/steps/process_geotag_properties.cpp
  src/steps/process_geotag_properties.cpp
  src/steps/process_geotag_properties.cpp
  src/steps/process_import_meta_properties.cpp
  src/steps/process_sequence_properties.cpp
  src/steps/process_upload_params.cpp
  src/steps/process_user_properties.cpp
  src/steps/process_video.cpp
  src/steps/sequence_rules.cpp
  # upload
  src/upload/sequence_archive.cpp
  src/upload/sequence_pipeline.cpp
  src/upload/upload.cpp
  src/upload/upload_selection.cpp
  src/upload/uploader.cpp
  # preview
  src/preview/preview_geojson.cpp
  src/preview/preview_page.cpp
  src/preview/preview_table.cpp
  src/preview/run_summary.cpp
  src/preview/upload_preview.cpp
  # camera_support
  src/camera_support/blackvue_preset.cpp
  # commands
  src/commands/arg_parser.cpp
  src/commands/authenticate.cpp
  src/commands/blackvue_adjustment.cpp
  src/commands/exif_insert.cpp
  src/commands/extract_geotag_data.cpp
  src/commands/extract_import_meta_data.cpp
  src/commands/extract_sequence_data.cpp
  src/commands/extract_upload_params.cpp
  src/commands/extract_user_data.cpp
  src/commands/import_path_guard.cpp
  src/commands/interpolate.cpp
  src/commands/option_groups.cpp
  src/commands/parse_guidance.cpp
  src/commands/post_process.cpp
  src/commands/preview.cpp
  src/commands/process.cpp
  src/commands/process_and_upload.cpp
  src/commands/process_csv.cpp
  src/commands/processing_steps.cpp
  src/commands/reference_pages.cpp
  src/commands/registry.cpp
  src/commands/run_summary_args.cpp
  src/commands/sample_video.cpp
  src/commands/step_args.cpp
  src/commands/upload.cpp
  src/commands/video_process.cpp
  src/commands/video_process_and_upload.cpp
)
