// The staged executable between the download and the restart: whatever replaces it in that time
// is refused before the elevated script is even started, and the old program stays.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/download/sha256_stream.h"
#include "app/update/update_staging.h"
#include "app/update/updater.h"
#include "kit/loopback_server.h"
#include "kit/temp_dir.h"
#include "kit/zip_builder.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string sha256_of(const std::string& bytes) {
  Sha256Stream digest;
  digest.update(bytes);
  return digest.hex_digest();
}

TEST(StagedUpdateTest, AStagedExecutableChangedAfterTheDownloadIsNeverHandedToTheScript) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> tamper;
  } cases[] = {
      {"replaced by another program", [](const fs::path& exe) { test_kit::write_file(exe, "MZ somebody else's"); }},
      {"one byte added", [](const fs::path& exe) { test_kit::write_file(exe, test_kit::read_file(exe) + "!"); }},
      {"removed", [](const fs::path& exe) { fs::remove(exe); }},
  };
  const std::string release = "MZ the verified release";
  const std::string archive = test_kit::zip_bytes({{"ClaudeCodeOrvelle.exe", release}});
  test_kit::LoopbackServer server;
  server.on("/release.zip", test_kit::Reply::text(200, "OK", archive));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_kit::TempDir dir("staged");
    const fs::path staging = dir / "update";
    const fs::path running = dir / "ClaudeCodeOrvelle.exe";
    test_kit::write_file(running, "MZ the old version");
    const StagedUpdate update =
        download_update(server.url("/release.zip"), sha256_of(archive), nullptr, {10s, 10s, staging});
    ASSERT_EQ(update.sha256, sha256_of(release));
    c.tamper(update.exe);

    int launches = 0;
    bool exited = false;
    ApplyUpdateOptions options;
    options.running_exe = running;
    options.directory = staging;
    options.launch = [&](const fs::path&) {
      ++launches;
      return true;
    };
    options.exit_process = [&] { exited = true; };
    EXPECT_THROW(apply_update_with(update, options), UpdateError);

    EXPECT_EQ(launches, 0);
    EXPECT_FALSE(exited);
    EXPECT_EQ(test_kit::read_file(running), "MZ the old version");
    EXPECT_FALSE(fs::exists(staging / UPDATE_SCRIPT_NAME)) << "a script that will not run was left behind";
    EXPECT_FALSE(fs::exists(update.exe)) << "the changed file stayed where the next restart would take it";
  }
}

TEST(StagedUpdateTest, TheDigestIsOfTheBytesInTheFile) {
  test_kit::TempDir dir("digest");
  const std::string big(3 * UPDATE_CHUNK_SIZE + 17, 'x');  // more than one read, and a partial one
  for (const std::string& bytes : {std::string(), std::string("MZ"), big}) {
    test_kit::write_file(dir / "file.exe", bytes);
    EXPECT_EQ(staged_file_sha256(dir / "file.exe"), sha256_of(bytes)) << bytes.size() << " bytes";
  }
  EXPECT_THROW(staged_file_sha256(dir / "missing.exe"), UpdateError);
}

}  // namespace
}  // namespace orvelle::app
