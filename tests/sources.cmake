# The test sources: the shared helpers, then the unit tests of each src/ folder, the fuzz entries run
# on seeded inputs, and the end-to-end runs of the binary. A new test file is listed here.
set(VORLANE_TEST_SOURCES
  # support
  tests/support/devserver.cpp
  tests/support/event_file.cpp
  tests/support/exiftool.cpp
  tests/support/expected_traces.cpp
  tests/support/gpmf_items.cpp
  tests/support/http_errors.cpp
  tests/support/image_builder.cpp
  tests/support/log_files.cpp
  tests/support/mp4_boxes.cpp
  tests/support/mutation.cpp
  tests/support/png_image.cpp
  tests/support/processed_images.cpp
  tests/support/processes.cpp
  tests/support/run_program.cpp
  tests/support/scoped_env.cpp
  tests/support/stdout_capture.cpp
  tests/support/step_records.cpp
  tests/support/temp_dir.cpp
  tests/support/terminal_screen.cpp
  tests/support/terminal_session.cpp
  tests/support/test_paths.cpp
  tests/support/tiff_builder.cpp
  tests/support/tool_run_test.cpp
  # base
  tests/base/child_process_test.cpp
  tests/base/coordinates_test.cpp
  tests/base/csv_test.cpp
  tests/base/date_format_match_test.cpp
  tests/base/datetime_test.cpp
  tests/base/file_io_test.cpp
  tests/base/gps_time_test.cpp
  tests/base/ipc_test.cpp
  tests/base/json_format_test.cpp
  tests/base/local_time_test.cpp
  tests/base/number_test.cpp
  tests/base/ordered_executor_test.cpp
  tests/base/ordered_writes_test.cpp
  tests/base/path_parts_test.cpp
  tests/base/progress_bar_test.cpp
  tests/base/spelling_test.cpp
  tests/base/staged_files_test.cpp
  tests/base/utils_test.cpp
  # exif
  tests/exif/exif_read_test.cpp
  tests/exif/exif_structure_test.cpp
  tests/exif/exif_write_test.cpp
  tests/exif/jpeg_exif_test.cpp
  # geo
  tests/geo/geo_test.cpp
  # service
  tests/service/api_v4_test.cpp
  tests/service/config_test.cpp
  tests/service/edit_config_test.cpp
  tests/service/http_client_test.cpp
  tests/service/login_test.cpp
  tests/service/retry_test.cpp
  tests/service/upload_api_v4_test.cpp
  # video
  tests/video/byte_lines_test.cpp
  tests/video/media_tools_test.cpp
  tests/video/mp4_box_test.cpp
  # log_store
  tests/log_store/image_state_test.cpp
  tests/log_store/import_path_lock_test.cpp
  tests/log_store/log_folder_index_test.cpp
  tests/log_store/paths_test.cpp
  tests/log_store/property_files_test.cpp
  tests/log_store/recording_test.cpp
  tests/log_store/result_recorder_test.cpp
  tests/log_store/scans_test.cpp
  tests/log_store/step_import_path_test.cpp
  tests/log_store/upload_records_test.cpp
  # traces
  tests/traces/gpmf_test.cpp
  tests/traces/gpx_from_blackvue_test.cpp
  tests/traces/gpx_from_exif_test.cpp
  tests/traces/gpx_from_gopro_test.cpp
  tests/traces/gpx_test.cpp
  tests/traces/nmea_test.cpp
  # steps
  tests/steps/csv_data_test.cpp
  tests/steps/exif_overwrites_test.cpp
  tests/steps/geotag_from_trace_test.cpp
  tests/steps/image_description_test.cpp
  tests/steps/image_moves_test.cpp
  tests/steps/insert_VORJson_test.cpp
  tests/steps/interpolation_test.cpp
  tests/steps/local_mapping_test.cpp
  tests/steps/meta_tags_test.cpp
  tests/steps/post_process_test.cpp
  tests/steps/process_geotag_properties_test.cpp
  tests/steps/process_import_meta_properties_test.cpp
  tests/steps/process_sequence_properties_test.cpp
  tests/steps/process_user_properties_test.cpp
  tests/steps/process_video_test.cpp
  tests/steps/sequence_rules_test.cpp
  # upload
  tests/upload/sequence_archive_test.cpp
  tests/upload/upload_test.cpp
  tests/upload/uploader_test.cpp
  # camera_support
  tests/camera_support/blackvue_preset_test.cpp
  # commands
  tests/commands/arg_parser_test.cpp
  tests/commands/blackvue_adjustment_test.cpp
  tests/commands/reference_pages_test.cpp
  tests/commands/registry_test.cpp
  tests/commands/step_args_test.cpp
  # e2e
  tests/e2e/authenticate_test.cpp
  tests/e2e/cli_test.cpp
  tests/e2e/crash_consistency_test.cpp
  tests/e2e/event_channel_test.cpp
  tests/e2e/exif_insert_test.cpp
  tests/e2e/geotag_test.cpp
  tests/e2e/import_meta_test.cpp
  tests/e2e/interpolate_test.cpp
  tests/e2e/left_out_files_test.cpp
  tests/e2e/ordered_output_test.cpp
  tests/e2e/parse_guidance_test.cpp
  tests/e2e/post_process_test.cpp
  tests/e2e/preview_page_test.cpp
  tests/e2e/preview_test.cpp
  tests/e2e/process_csv_test.cpp
  tests/e2e/process_test.cpp
  tests/e2e/sequence_test.cpp
  tests/e2e/sign_in_guidance_test.cpp
  tests/e2e/upload_params_test.cpp
  tests/e2e/upload_test.cpp
  tests/e2e/user_properties_test.cpp
  tests/e2e/video_test.cpp
  # fuzz
  tests/fuzz/fuzz_entries_test.cpp
)
