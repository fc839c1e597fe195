#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/path_text.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what, const fs::path& file, int error) {
  throw FileReplaceError(what + " " + core::path_to_utf8(file) + ": " + std::strerror(error));
}

fs::path temporary_name_beside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() / ("." + target.filename().string() + ".tmp-" +
                                 std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

void write_all(int fd, std::string_view bytes, const fs::path& temp) {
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

void replace_file_atomically(const fs::path& link_or_target, std::string_view bytes) {
  // A settings file kept elsewhere through a symbolic link (a dotfiles folder) is replaced
  // where it really is, so the link survives.
  std::error_code ec;
  fs::path target = link_or_target;
  if (fs::is_symlink(link_or_target, ec)) {
    const fs::path resolved = fs::weakly_canonical(link_or_target, ec);
    if (!ec) target = resolved;
  }

  struct stat old_state {};
  const bool had_target = ::stat(target.c_str(), &old_state) == 0 && S_ISREG(old_state.st_mode);

  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = temporary_name_beside(target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    if (::rename(temp.c_str(), target.c_str()) != 0) fail("cannot replace", target, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }

  // Make the rename itself durable; the new content is already complete either way.
  const int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace orvelle::platform
