#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/temp_dir.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;
using core::FilePath;
using test_kit::TempDir;
using test_kit::write_file;

TEST(FileSystemTest, TellsFilesFoldersAndNothingApart) {
  TempDir dir("文件");
  const FilePath folder = dir.path();
  write_file(dir / "node.msi", "MZ");

  const FilePath file = folder / "node.msi";
  const FilePath missing = folder / "缺少" / "node.msi";
  EXPECT_EQ(file_status(file).value(), FileKind::regular);
  EXPECT_EQ(file_status(folder).value(), FileKind::directory);
  EXPECT_TRUE(!file_status(missing) && file_status(missing).error().is_absent());
  EXPECT_TRUE(is_regular_file(file) && exists(file) && !is_directory(file));
  EXPECT_TRUE(is_directory(folder) && exists(folder) && !is_regular_file(folder));
  EXPECT_FALSE(exists(missing) || is_regular_file(missing) || is_directory(missing));
}

TEST(FileSystemTest, CreatesEveryMissingFolderAndRefusesWhenAFileIsInTheWay) {
  TempDir dir("目录");
  const FilePath deep = dir.path() / "用户" / ".claude" / "sub";
  create_directories(deep);
  create_directories(deep);  // already there: nothing to do
  EXPECT_TRUE(fs::is_directory(fs::path(deep)));

  write_file(dir / "blocker", "x");
  try {
    create_directories(dir.path() / "blocker" / "inner");
    FAIL() << "a file stood in the way";
  } catch (const FileSystemError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot create the directory "), std::string::npos) << e.what();
  }
}

TEST(FileSystemTest, ListsAFolderWithFullPaths) {
  TempDir dir("列表");
  write_file(dir / "a.txt", "a");
  const FilePath sub = dir.path() / "子目录";
  fs::create_directory(fs::path(sub));
  std::vector<FilePath> entries = directory_entries(dir.path());
  std::sort(entries.begin(), entries.end());
  std::vector<FilePath> expected = {dir / "a.txt", sub};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);
  EXPECT_TRUE(directory_entries(dir.path() / "missing").empty());
}

TEST(FileSystemTest, RemoveTakesAFileOrAnEmptyFolderOnly) {
  TempDir dir("删除");
  write_file(dir / "f", "x");
  fs::create_directories(dir / "full" / "inner");
  fs::create_directory(dir / "empty");

  EXPECT_TRUE(platform::remove(dir / "f"));
  EXPECT_FALSE(platform::remove(dir / "f"));
  EXPECT_FALSE(platform::remove(dir / "full"));
  EXPECT_TRUE(fs::exists(dir / "full" / "inner"));
  EXPECT_TRUE(platform::remove(dir / "empty"));
  EXPECT_FALSE(fs::exists(dir / "empty"));
}

TEST(FileSystemTest, RemoveAllTakesATreeWithReadOnlyFilesInIt) {
  TempDir dir("树");
  fs::create_directories(dir / "tree" / "a" / "b");
  write_file(dir / "tree" / "a" / "b" / "locked.txt", "x");
  fs::permissions(dir / "tree" / "a" / "b" / "locked.txt", fs::perms::owner_read, fs::perm_options::replace);
  write_file(dir / "tree" / "top.txt", "y");

  platform::remove_all(dir / "tree");
  EXPECT_FALSE(fs::exists(dir / "tree"));
  platform::remove_all(dir / "tree");  // gone already: nothing happens
}

TEST(FileSystemTest, RemoveAllLeavesWhatALinkedFolderPointsAt) {
  TempDir dir("链接");
  fs::create_directories(dir / "kept");
  write_file(dir / "kept" / "data.txt", "keep me");
  fs::create_directories(dir / "tree");
  std::error_code ec;
  fs::create_directory_symlink(dir / "kept", dir / "tree" / "link", ec);
  if (ec) GTEST_SKIP() << "this system cannot make a folder link here: " << ec.message();

  platform::remove_all(dir / "tree");
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(test_kit::read_file(dir / "kept" / "data.txt"), "keep me");
}

}  // namespace
}  // namespace orvelle::platform
