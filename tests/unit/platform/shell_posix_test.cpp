#include "platform/shell.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "core/path_text.h"
#include "kit/temp_dir.h"
#include "platform/environment.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;

// Puts only `dir` on PATH for the life of the object.
class PathOnly {
 public:
  explicit PathOnly(const core::FilePath& dir) : old_(find_env("PATH")) { set_env("PATH", dir.utf8()); }
  ~PathOnly() {
    if (old_) {
      set_env("PATH", *old_);
    } else {
      unset_env("PATH");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(ShellPosixTest, OpensTheAddressWithXdgOpenWithoutWaitingForIt) {
  test_kit::TempDir dir("浏览器");
  const fs::path record = dir / "opened.txt";
  // Records its argument, then lingers, as a browser would: the call must not wait for it.
  // (Only this folder is on PATH, so the tools it uses are named in full.)
  test_kit::write_file(dir / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" '" +
                                             record.string() + "'\n/bin/sleep 5\n");
  ::chmod((dir / "xdg-open").utf8().c_str(), 0755);
  // Shell syntax in the address must reach xdg-open as plain text.
  const std::string url = "https://example.com/a?b=1&c=$(touch x);'中文' \"q\"";

  bool opened = false;
  const auto start = std::chrono::steady_clock::now();
  {
    PathOnly path(dir.path());
    opened = open_url_in_browser(url);
  }
  EXPECT_TRUE(opened);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  for (int i = 0; i < 200 && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists(record));
  EXPECT_EQ(test_kit::read_file(record), url);
}

TEST(ShellPosixTest, WithoutXdgOpenNothingIsOpened) {
  test_kit::TempDir empty("no-xdg");
  PathOnly path(empty.path());
  EXPECT_FALSE(open_url_in_browser("https://example.com/"));
}

TEST(ShellPosixTest, AdministratorMeansRoot) { EXPECT_EQ(is_user_an_admin(), ::geteuid() == 0); }

}  // namespace
}  // namespace orvelle::platform
