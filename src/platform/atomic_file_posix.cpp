#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/path_text.h"

namespace orvelle::platform {
namespace {

[[noreturn]] void fail(const std::string& what, const core::FilePath& file, int error) {
  throw FileReplaceError(what + " " + core::path_to_utf8(file) + ": " + std::strerror(error));
}

core::FilePath temporary_name_beside(const core::FilePath& target) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() / ("." + target.filename().utf8() + ".tmp-" +
                                 std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

void write_all(int fd, std::string_view bytes, const core::FilePath& temp) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", temp, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void replace_file_atomically(const core::FilePath& link_or_target, std::string_view bytes) {
  // A settings file kept elsewhere through a symbolic link (a dotfiles folder) is replaced
  // where it really is, so the link survives.
  core::FilePath target = link_or_target;
  std::error_code ec;
  const std::filesystem::path native = link_or_target;
  if (std::filesystem::is_symlink(native, ec)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(native, ec);
    if (!ec) target = core::FilePath(resolved);
  }

  struct stat old_state {};
  const bool had_target = ::stat(target.utf8().c_str(), &old_state) == 0 && S_ISREG(old_state.st_mode);

  core::FilePath temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = temporary_name_beside(target);
    fd = ::open(temp.utf8().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) fail("cannot create", temp, errno);
  }
  if (fd < 0) fail("cannot create", temp, EEXIST);

  try {
    if (had_target && ::fchmod(fd, old_state.st_mode & 07777) != 0) fail("cannot set the mode of", temp, errno);
    write_all(fd, bytes, temp);
    if (::fsync(fd) != 0) fail("cannot flush", temp, errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail("cannot close", temp, errno);
    if (::rename(temp.utf8().c_str(), target.utf8().c_str()) != 0) fail("cannot replace", target, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.utf8().c_str());
    throw;
  }

  // Make the rename itself durable; the new content is already complete either way.
  const int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().utf8().c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace orvelle::platform
