#include "app/update/update_archive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <minizip/unzip.h>

#include "app/update/updater.h"
#include "app/update/zip_file_io.h"
#include "core/archive_member_path.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "platform/file_open.h"
#include "platform/file_system.h"

namespace orvelle::app {
namespace {

struct UnzipCloser {
  void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, UnzipCloser>;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

Archive open_archive(const core::FilePath& zip) {
  zlib_filefunc64_def functions = utf8_path_zip_file_functions();
  const std::string argument = zip_path_argument(zip);
  Archive archive(unzOpen2_64(argument.c_str(), &functions));
  if (!archive) throw UpdateError("not a readable zip archive: " + core::path_to_utf8(zip));
  return archive;
}

[[noreturn]] void damaged(const core::FilePath& zip, const char* what, int code) {
  throw UpdateError("damaged zip archive " + core::path_to_utf8(zip) + " (" + what + ", code " + std::to_string(code) +
                    ")");
}

std::string current_member_name(unzFile archive, const core::FilePath& zip) {
  unz_file_info64 info{};
  int status = unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (status != UNZ_OK) damaged(zip, "member header", status);
  std::string name(info.size_filename, '\0');
  status =
      unzGetCurrentFileInfo64(archive, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0);
  if (status != UNZ_OK) damaged(zip, "member name", status);
  return name;
}

// Calls `visit(name)` for each member in directory order until it returns true; the archive
// is then positioned on that member. False when none was chosen.
template <typename Visit>
bool walk_members(unzFile archive, const core::FilePath& zip, Visit visit) {
  int status = unzGoToFirstFile(archive);
  while (status == UNZ_OK) {
    if (visit(current_member_name(archive, zip))) return true;
    status = unzGoToNextFile(archive);
  }
  if (status != UNZ_END_OF_LIST_OF_FILE) damaged(zip, "central directory", status);
  return false;
}

void write_current_member(unzFile archive, const core::FilePath& zip, const core::FilePath& target) {
  int status = unzOpenCurrentFile(archive);
  if (status != UNZ_OK) damaged(zip, "member data", status);
  std::unique_ptr<std::FILE, FileCloser> file(platform::open_file(target, "wb"));
  if (!file) {
    const int error = errno;
    unzCloseCurrentFile(archive);
    throw UpdateError("cannot create " + core::path_to_utf8(target) + ": " + std::strerror(error));
  }
  const auto buffer = std::make_unique<char[]>(UPDATE_CHUNK_SIZE);
  for (;;) {
    const int n = unzReadCurrentFile(archive, buffer.get(), static_cast<unsigned>(UPDATE_CHUNK_SIZE));
    if (n < 0) {
      unzCloseCurrentFile(archive);
      damaged(zip, "member data", n);
    }
    if (n == 0) break;
    if (std::fwrite(buffer.get(), 1, static_cast<std::size_t>(n), file.get()) != static_cast<std::size_t>(n)) {
      const int error = errno;
      unzCloseCurrentFile(archive);
      throw UpdateError("cannot write " + core::path_to_utf8(target) + ": " + std::strerror(error));
    }
  }
  // Reports a member whose bytes do not match their stored checksum.
  status = unzCloseCurrentFile(archive);
  if (status != UNZ_OK) damaged(zip, "member checksum", status);
  if (std::fclose(file.release()) != 0) {
    throw UpdateError("cannot write " + core::path_to_utf8(target) + ": " + std::strerror(errno));
  }
}

}  // namespace

std::vector<std::string> archive_member_names(const core::FilePath& zip) {
  Archive archive = open_archive(zip);
  std::vector<std::string> names;
  walk_members(archive.get(), zip, [&](std::string name) {
    names.push_back(std::move(name));
    return false;
  });
  return names;
}

bool is_executable_member(const std::string& stored_name) {
  return stored_name.size() >= 4 && core::ascii_lower(stored_name.substr(stored_name.size() - 4)) == ".exe";
}

core::FilePath extract_first_executable(const core::FilePath& zip, const core::FilePath& directory) {
  Archive archive = open_archive(zip);
  std::string chosen;
  const bool found = walk_members(archive.get(), zip, [&](std::string name) {
    if (!is_executable_member(name)) return false;
    chosen = std::move(name);
    return true;
  });
  if (!found) throw UpdateError(NO_EXECUTABLE_IN_ARCHIVE);

  core::FilePath relative = core::archive_member_relative_path(chosen);
  if (relative.empty()) relative = UPDATE_EXE_NAME;
  const core::FilePath target = directory / relative;
  platform::create_directories(target.parent_path());
  write_current_member(archive.get(), zip, target);
  return target;
}

}  // namespace orvelle::app
