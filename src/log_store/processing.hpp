// log_store/: the process log store and the image scans, the folder a step works on, the import path lock.
#pragma once
// The log store: what each step and the upload record about every image, in `.vorlane` folders beside it.

#include "log_store/image_state.hpp"
#include "log_store/log_folder_index.hpp"
#include "log_store/log_root.hpp"
#include "log_store/paths.hpp"
#include "log_store/property_files.hpp"
#include "log_store/recording.hpp"
#include "log_store/scans.hpp"
#include "log_store/upload_records.hpp"
