#include "platform/admin_only_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/environment.h"
#include "platform/file_system.h"

namespace orvelle::platform {
namespace {

constexpr mode_t OWNER_ONLY = 0700;

[[noreturn]] void fail(const core::FilePath& path, const std::string& reason) {
  throw FileSystemError("cannot make the protected folder " + path.utf8() + ": " + reason);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

core::FilePath machine_data_directory() { return temp_directory(); }

void make_admin_only_directory(const core::FilePath& path) {
  if (::mkdir(path.utf8().c_str(), OWNER_ONLY) != 0 && errno != EEXIST) fail(path, std::strerror(errno));
  // Everything below goes through the folder opened once, never through its name again, and a
  // link in its place is refused rather than followed.
  const Descriptor folder(::open(path.utf8().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) {
    const int error = errno;
    fail(path, error == ELOOP || error == ENOTDIR ? "a link or something other than a folder is in its place"
                                                  : std::strerror(error));
  }
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0) fail(path, std::strerror(errno));
  if (info.st_uid != ::geteuid()) fail(path, "it belongs to another user");
  // The process's umask may have taken bits off a new folder, and an old one may have more.
  if (::fchmod(folder.get(), OWNER_ONLY) != 0) fail(path, std::strerror(errno));
}

}  // namespace orvelle::platform
