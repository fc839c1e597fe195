#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/folder_link.h"
#include "kit/temp_dir.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;
using core::FilePath;
using test_kit::FolderLink;
using test_kit::OpenedThroughLinks;
using test_kit::read_file;
using test_kit::TempDir;
using test_kit::write_file;

// Takes the hook away again however the test ends.
class TreeWalkHook {
 public:
  explicit TreeWalkHook(std::function<void(const FilePath&)> hook) { set_tree_walk_hook_for_testing(std::move(hook)); }
  ~TreeWalkHook() { set_tree_walk_hook_for_testing(nullptr); }
  TreeWalkHook(const TreeWalkHook&) = delete;
  TreeWalkHook& operator=(const TreeWalkHook&) = delete;
};

// What a link will point at: a folder with something in it to lose, a level down.
FilePath make_kept_folder(const TempDir& dir) {
  fs::create_directories(dir / "kept" / "inner");
  write_file(dir / "kept" / "inner" / "data.txt", "keep me");
  return dir / "kept";
}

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

TEST(FileSystemTest, RemoveAllRemovesALinkAsALinkAndLeavesWhatItPointsAt) {
  struct Case {
    const char* where;
    FilePath link;
    FilePath removed;
  };
  TempDir dir("链接");
  OpenedThroughLinks links;
  const FilePath kept = make_kept_folder(dir);
  fs::create_directories(dir / "tree" / "a");
  const Case cases[] = {
      {"inside the tree", dir / "tree" / "a" / "link", dir / "tree"},
      {"the path given", dir / "link", dir / "link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const FolderLink link = links.make(kept, c.link);
    if (link == FolderLink::none) GTEST_SKIP() << "this system cannot make a folder link here";

    platform::remove_all(c.removed);
    EXPECT_EQ(read_file(kept / "inner" / "data.txt"), "keep me");
    // A link Wine opens through cannot go without its target, so it stays, and its folder.
    EXPECT_EQ(fs::exists(fs::path(c.removed)), link == FolderLink::opened_through);
  }
}

TEST(FileSystemTest, RemoveAllRemovesAFolderSwappedForALinkMidwayAsALink) {
  TempDir dir("交换");
  OpenedThroughLinks links;
  const FilePath kept = make_kept_folder(dir);
  const FilePath swapped = dir / "tree" / "sub";
  fs::create_directories(swapped / "inner");
  write_file(swapped / "inner" / "data.txt", "the user's own");
  write_file(dir / "tree" / "top.txt", "x");

  int visits = 0;
  FolderLink link = FolderLink::none;
  {
    // The user's move, between the listing of tree and the removal of sub: a link to a folder
    // the user could not touch takes sub's place, with the same names inside.
    const TreeWalkHook hook([&](const FilePath& entry) {
      if (entry != swapped || visits++ > 0) return;
      fs::rename(fs::path(swapped), fs::path(dir / "moved"));
      link = links.make(kept, swapped);
    });
    platform::remove_all(dir / "tree");
  }
  ASSERT_EQ(visits, 1) << "the removal never came to the folder";
  if (link == FolderLink::none) GTEST_SKIP() << "this system cannot make a folder link here";

  EXPECT_EQ(read_file(kept / "inner" / "data.txt"), "keep me");
  EXPECT_FALSE(fs::exists(dir / "tree" / "top.txt"));
  EXPECT_EQ(fs::exists(dir / "tree"), link == FolderLink::opened_through);
}

}  // namespace
}  // namespace orvelle::platform
