// Where a self-update keeps the files it downloads and later starts elevated, and the check
// that the staged executable is still the one that was verified. The folder is one only
// administrators can change (platform/admin_only_directory.h): the user's temporary folder
// would let any program the user runs swap the new executable or the script before the
// elevated script runs them.
#pragma once

#include <string>

#include "core/file_path.h"

namespace orvelle::app {

// The folders below the machine's data folder: <ProgramData>\ClaudeCodeOrvelle\update.
inline constexpr const char* UPDATE_DATA_FOLDER_NAME = "ClaudeCodeOrvelle";
inline constexpr const char* UPDATE_FOLDER_NAME = "update";

// Makes both folders (or makes them safe again) as folders only administrators can change,
// and returns the inner one. Throws platform::FileSystemError when that cannot be done, for
// instance when the process is not elevated or someone else made one of them first.
core::FilePath update_staging_directory();

// The SHA-256 digest of the file's bytes as 64 lower-case hexadecimal digits. Throws
// UpdateError when the file cannot be read.
std::string staged_file_sha256(const core::FilePath& file);

}  // namespace orvelle::app
