#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/temp_dir.h"
#include "platform/atomic_file.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;
using test_kit::read_file;
using test_kit::TempDir;
using test_kit::write_file;

// Another process's temporary file is a leftover once that process is gone, and still being
// written while it runs. Process 1 always runs; no process id is above the kernel's limit of
// 2^22.
TEST(AtomicFileLeftoverTest, ATemporaryFileOfAnotherProcessGoesOnlyOnceThatProcessIsGone) {
  TempDir dir("替换");
  const fs::path file = dir / "settings.json";
  write_file(file, "old");
  const fs::path running = dir / ".settings.json.tmp-1-0";
  const fs::path gone = dir / ".settings.json.tmp-4194399-3";
  const fs::path unrelated = dir / ".settings.json.tmp-4194399-x";
  for (const fs::path& other : {running, gone, unrelated}) write_file(other, "half");

  replace_file_atomically(file, "new");
  EXPECT_EQ(read_file(file), "new");
  EXPECT_TRUE(fs::exists(running));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(unrelated));
}

}  // namespace
}  // namespace orvelle::platform
