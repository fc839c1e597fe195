#include "app/update/update_staging.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "kit/fake_tool_kit.h"
#include "kit/temp_dir.h"
#include "platform/file_system.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Both folders are the user's alone, the outer one too: whoever could change it could put
// another folder in place of the inner one.
TEST(UpdateStagingPosixTest, BothFoldersAreMadeForTheOwnerAlone) {
  test_kit::TempDir machine("machine");
  test_kit::ScopedEnv temp("TMPDIR", machine.path().utf8());
  const fs::path outer = machine / UPDATE_DATA_FOLDER_NAME;
  fs::create_directory(outer);
  fs::permissions(outer, fs::perms::all);

  const fs::path staging = update_staging_directory();

  EXPECT_EQ(staging, outer / UPDATE_FOLDER_NAME);
  EXPECT_EQ(mode_of(outer), 0700u);
  EXPECT_EQ(mode_of(staging), 0700u);
  // A link planted in the inner folder's place is not followed.
  fs::remove(staging);
  fs::create_directory_symlink(machine.path(), staging);
  EXPECT_THROW(update_staging_directory(), platform::FileSystemError);
}

}  // namespace
}  // namespace orvelle::app
