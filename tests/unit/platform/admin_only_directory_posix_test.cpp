#include "platform/admin_only_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "kit/temp_dir.h"
#include "platform/file_system.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

void make_folder(const fs::path& path, mode_t mode) {
  fs::create_directory(path);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(AdminOnlyDirectoryPosixTest, TheFolderEndsUpOwnerOnlyWhateverWasThere) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> before;
  } cases[] = {
      {"nothing", [](const fs::path&) {}},
      {"a folder open to everyone", [](const fs::path& p) { make_folder(p, 0777); }},
      {"an owner-only folder", [](const fs::path& p) { make_folder(p, 0700); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_kit::TempDir dir("admin");
    const fs::path folder = dir / "update";
    c.before(folder);

    // A umask that would take every permission off a new folder does not decide them.
    const mode_t old_umask = ::umask(0777);
    make_admin_only_directory(folder);
    ::umask(old_umask);

    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    EXPECT_EQ(mode_of(folder), 0700u);
  }
}

TEST(AdminOnlyDirectoryPosixTest, WhatCannotBeTrustedIsRefusedAndLeftAlone) {
  test_kit::TempDir dir("admin");
  const fs::path elsewhere = dir / "elsewhere";
  make_folder(elsewhere, 0777);
  const fs::path link = dir / "link";
  fs::create_directory_symlink(elsewhere, link);
  const fs::path file = dir / "file";
  test_kit::write_file(file, "x");

  // The link is not followed: the folder it points to keeps its permissions.
  EXPECT_THROW(make_admin_only_directory(link), FileSystemError);
  EXPECT_EQ(mode_of(elsewhere), 0777u);
  EXPECT_THROW(make_admin_only_directory(file), FileSystemError);
  EXPECT_THROW(make_admin_only_directory(dir / "missing" / "update"), FileSystemError);

  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  const fs::path foreign = dir / "foreign";
  make_folder(foreign, 0777);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_THROW(make_admin_only_directory(foreign), FileSystemError);
  EXPECT_EQ(mode_of(foreign), 0777u) << "another user's folder was changed";
}

}  // namespace
}  // namespace orvelle::platform
