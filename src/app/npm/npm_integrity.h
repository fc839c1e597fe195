// npm's integrity strings (Subresource Integrity, as in a package document's "dist.integrity"):
// "sha512-<base64 digest>", several separated by white space.
#pragma once

#include <string_view>

#include "core/file_path.h"

namespace orvelle::app {

// Whether the file's bytes have a SHA-512 digest the string names. Only SHA-512 counts (npm's
// own, and the only one strong enough): a string naming only weaker digests, an entry that is
// not base64, or a file that cannot be read all answer false.
bool file_matches_integrity(const core::FilePath& file, std::string_view integrity);

}  // namespace orvelle::app
