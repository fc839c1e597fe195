#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/path_text.h"
#include "platform/atomic_file_leftovers.h"
#include "platform/pause_point.h"
#include "platform/write_faults.h"

namespace orvelle::platform {
namespace {

// Hidden, so that a folder listing does not show it for the moment it exists.
constexpr std::string_view TEMPORARY_PREFIX = ".";

[[noreturn]] void fail(const std::string& what, const core::FilePath& file, int error) {
  throw FileReplaceError(what + " " + core::path_to_utf8(file) + ": " + std::strerror(error));
}

bool process_running(unsigned long pid) {
  const auto id = static_cast<pid_t>(pid);
  if (id <= 0 || static_cast<unsigned long>(id) != pid) return false;
  return ::kill(id, 0) == 0 || errno == EPERM;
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

  const auto own_pid = static_cast<unsigned long>(::getpid());
  atomic_file_detail::remove_leftover_temporaries(target, TEMPORARY_PREFIX, own_pid, process_running);
  const WriteFaults faults;

  struct stat old_state {};
  const bool had_target = ::stat(target.utf8().c_str(), &old_state) == 0 && S_ISREG(old_state.st_mode);

  core::FilePath temp;
  std::optional<atomic_file_detail::InFlightTemporary> in_flight;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = atomic_file_detail::temporary_path_beside(target, TEMPORARY_PREFIX, own_pid);
    in_flight.emplace(temp);
    if (faults.fails(WriteStep::create)) fail("cannot create", temp, EIO);
    fd = ::open(temp.utf8().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) fail("cannot create", temp, errno);
  }
  if (fd < 0) fail("cannot create", temp, EEXIST);

  // A crash closes the file as the system would for a dead process, and cleans up nothing.
  bool crashed = false;
  const auto crash = [&fd, &crashed] {
    ::close(fd);
    fd = -1;
    crashed = true;
    WriteFaults::crash();
  };
  try {
    if (faults.crashes_after(WriteStep::create)) crash();
    if (had_target && ::fchmod(fd, old_state.st_mode & 07777) != 0) fail("cannot set the mode of", temp, errno);
    if (faults.crashes_mid_write()) {
      write_all(fd, bytes.substr(0, bytes.size() / 2), temp);
      crash();
    }
    if (faults.fails(WriteStep::write)) fail("cannot write", temp, EIO);
    write_all(fd, bytes, temp);
    if (faults.crashes_after(WriteStep::write)) crash();
    if (faults.fails(WriteStep::flush)) fail("cannot flush", temp, EIO);
    if (::fsync(fd) != 0) fail("cannot flush", temp, errno);
    if (faults.crashes_after(WriteStep::flush)) crash();
    pause_point("file-replace");
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail("cannot close", temp, errno);
    if (faults.fails(WriteStep::rename)) fail("cannot replace", target, EIO);
    if (::rename(temp.utf8().c_str(), target.utf8().c_str()) != 0) fail("cannot replace", target, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    if (!crashed) ::unlink(temp.utf8().c_str());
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
