// A destination that another program holds open cannot be replaced on Windows: the source fails
// with the system's reason rather than leaving a half-replaced file.
#include "app/download/downloader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kit/loopback_server.h"
#include "kit/temp_dir.h"
#include "platform/file_open.h"

namespace orvelle::app {
namespace {

using namespace std::chrono_literals;

TEST(DownloaderWinTest, DestinationHeldOpenFailsTheSourceAndKeepsTheOldFile) {
  test_kit::LoopbackServer server;
  test_kit::Reply reply;
  reply.body = "new installer";
  server.on("/setup.exe", reply);
  test_kit::TempDir dir("下载");
  const std::filesystem::path dest = dir / "Git-64-bit.exe";
  test_kit::write_file(dest, "old installer");

  // The C runtime opens without delete sharing, as an installer still running from the file
  // would hold it.
  std::FILE* held = platform::open_file(dest, "rb");
  ASSERT_NE(held, nullptr);
  std::string error;
  try {
    download_with_fallback({server.url("/setup.exe")}, dest, {}, {}, DownloadLimits{10s, 10s});
  } catch (const std::exception& e) {
    error = e.what();
  }
  std::fclose(held);

  EXPECT_EQ(error.rfind("cannot rename ", 0), 0u) << error;
  EXPECT_EQ(test_kit::read_file(dest), "old installer");
}

}  // namespace
}  // namespace orvelle::app
