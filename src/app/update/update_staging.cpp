#include "app/update/update_staging.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/download/sha256_stream.h"
#include "app/update/updater.h"
#include "core/path_text.h"
#include "platform/admin_only_directory.h"
#include "platform/file_open.h"

namespace orvelle::app {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

[[noreturn]] void unreadable(const core::FilePath& file, int error) {
  throw UpdateError("cannot read " + core::path_to_utf8(file) + ": " + std::strerror(error));
}

}  // namespace

core::FilePath update_staging_directory() {
  // The outer folder is secured too: whoever owned it could replace the inner one.
  const core::FilePath program_folder = platform::machine_data_directory() / UPDATE_DATA_FOLDER_NAME;
  platform::make_admin_only_directory(program_folder);
  const core::FilePath staging = program_folder / UPDATE_FOLDER_NAME;
  platform::make_admin_only_directory(staging);
  return staging;
}

std::string staged_file_sha256(const core::FilePath& file) {
  std::unique_ptr<std::FILE, FileCloser> stream(platform::open_file(file, "rb"));
  if (!stream) unreadable(file, errno);
  Sha256Stream digest;
  const auto buffer = std::make_unique<char[]>(UPDATE_CHUNK_SIZE);
  for (;;) {
    const std::size_t n = std::fread(buffer.get(), 1, UPDATE_CHUNK_SIZE, stream.get());
    if (n > 0) digest.update(std::string_view(buffer.get(), n));
    if (n < UPDATE_CHUNK_SIZE) break;
  }
  if (std::ferror(stream.get()) != 0) unreadable(file, errno);
  return digest.hex_digest();
}

}  // namespace orvelle::app
