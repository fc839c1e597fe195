#include "platform/file_system.h"

#include <filesystem>
#include <system_error>

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;

fs::path native(const core::FilePath& p) { return p; }

}  // namespace

core::Result<FileKind> file_status(const core::FilePath& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(native(path), ec);
  switch (status.type()) {
    case fs::file_type::not_found: return core::absent_failure();
    case fs::file_type::regular: return FileKind::regular;
    case fs::file_type::directory: return FileKind::directory;
    default: break;
  }
  if (ec) return core::Failure{core::Failure::Kind::failure, ec.value(), ec.message()};
  return FileKind::other;
}

void create_directories(const core::FilePath& path) {
  std::error_code ec;
  fs::create_directories(native(path), ec);
  if (ec) throw FileSystemError("cannot create the directory " + path.utf8() + ": " + ec.message());
}

bool remove(const core::FilePath& path) {
  std::error_code ec;
  return fs::remove(native(path), ec);
}

std::vector<core::FilePath> directory_entries(const core::FilePath& directory) {
  std::vector<core::FilePath> entries;
  std::error_code ec;
  for (fs::directory_iterator it(native(directory), ec), end; !ec && it != end; it.increment(ec)) {
    entries.emplace_back(it->path());
  }
  return entries;
}

TreeSize tree_size(const core::FilePath& folder, std::uint64_t max_entries) {
  TreeSize size;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(native(folder), ec), end; !ec && it != end; it.increment(ec)) {
    if (size.entries >= max_entries) break;
    ++size.entries;
    std::error_code ignored;
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) {
      const std::uintmax_t bytes = it->file_size(ignored);
      if (!ignored) size.bytes += bytes;
    }
  }
  return size;
}

}  // namespace orvelle::platform
