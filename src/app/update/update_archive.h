// The release archive of a self-update: finding the new executable in it and unpacking that
// one member.
#pragma once

#include <string>
#include <vector>

#include "core/file_path.h"

namespace orvelle::app {

// Member names exactly as stored, in the archive's directory order. Throws UpdateError when
// the file is not a readable zip archive.
std::vector<std::string> archive_member_names(const core::FilePath& zip);

// Whether a stored member name ends in ".exe", in any letter case.
bool is_executable_member(const std::string& stored_name);

// Unpacks the first member whose name ends in ".exe" (directory order) below `directory`
// under its stored name made safe by core::archive_member_relative_path (folders created as
// needed, an earlier file of that name replaced), and returns the path written. Throws
// UpdateError with NO_EXECUTABLE_IN_ARCHIVE when no member qualifies, and UpdateError for a
// damaged archive or member (a checksum that does not match included); failures to create or
// write files arrive as platform::FileSystemError or UpdateError.
core::FilePath extract_first_executable(const core::FilePath& zip, const core::FilePath& directory);

}  // namespace orvelle::app
