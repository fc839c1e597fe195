// Zip archives made on the spot for tests, member names taken byte for byte (so a test can
// store "../../x.exe" or an absolute path, as a hostile archive would).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/file_path.h"

namespace orvelle::test_kit {

struct ZipMember {
  std::string name;   // stored as given
  std::string bytes;  // deflated
};

// Writes the members, in this order, as a zip archive to `file`. Throws std::runtime_error.
void write_zip(const core::FilePath& file, const std::vector<ZipMember>& members);

// The same archive as bytes, made in a folder of its own.
std::string zip_bytes(const std::vector<ZipMember>& members);

}  // namespace orvelle::test_kit
