// Downloading and unpacking a self-update against archives served on loopback: the same tests
// run natively (libcurl) and under Wine (WinHTTP).
#include "app/update/updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/download/sha256_stream.h"
#include "core/path_text.h"
#include "kit/log_capture.h"
#include "kit/loopback_server.h"
#include "kit/temp_dir.h"
#include "kit/zip_builder.h"
#include "platform/http_client.h"

namespace orvelle::app {
namespace {

namespace fs = std::filesystem;
using test_kit::BodyFraming;
using test_kit::LoopbackServer;
using test_kit::Reply;
using test_kit::ZipMember;
using namespace std::chrono_literals;

std::string sha256_of(const std::string& bytes) {
  Sha256Stream digest;
  digest.update(bytes);
  return digest.hex_digest();
}

// Bytes that deflate cannot shrink, so that an archive spans several chunks.
std::string noise(std::size_t size, unsigned variant) {
  std::string bytes(size, '\0');
  unsigned state = variant;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 23);
  }
  return bytes;
}

Reply archive_reply(std::string body, BodyFraming framing = BodyFraming::content_length) {
  Reply reply;
  reply.headers = {{"Content-Type", "application/zip"}};
  reply.body = std::move(body);
  reply.framing = framing;
  return reply;
}

// Every file below `dir`, as paths relative to it.
std::vector<std::string> files_below(const fs::path& dir) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::u8string text = fs::relative(entry.path(), dir).generic_u8string();
    files.emplace_back(text.begin(), text.end());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class UpdaterTest : public ::testing::Test {
 protected:
  // Serves `members` as an archive and downloads it with its own digest.
  StagedUpdate download(const std::vector<ZipMember>& members) {
    const std::string archive = test_kit::zip_bytes(members);
    server_.on("/release.zip", archive_reply(archive));
    return download_update(server_.url("/release.zip"), sha256_of(archive), record_progress(), options_);
  }

  UpdateProgress record_progress() {
    return [this](std::uint64_t done, std::uint64_t total) { progress_.emplace_back(done, total); };
  }

  LoopbackServer server_;
  // The download folder sits two levels down so that "../.." still lands inside `outer_`.
  test_kit::TempDir outer_{"更新"};
  fs::path temp_ = outer_ / core::utf8_to_path("用户") / "Temp";
  UpdateDownloadOptions options_{10s, 10s, temp_};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress_;
};

TEST_F(UpdaterTest, TheFirstExecutableInDirectoryOrderBecomesTheNewExecutable) {
  struct Layout {
    const char* what;
    std::vector<ZipMember> members;
    std::string expected;
  };
  const std::vector<Layout> layouts = {
      {"top level", {{"readme.txt", "notes"}, {"ClaudeCodeOrvelle.exe", "MZ top"}}, "MZ top"},
      {"nested in folders", {{"release/", ""}, {"release/v1.3/ClaudeCodeOrvelle.exe", "MZ nested"}}, "MZ nested"},
      {"capital extension", {{"SETUP.TXT", "x"}, {"APP.EXE", "MZ capitals"}}, "MZ capitals"},
      {"two executables", {{"b/second.exe", "MZ first"}, {"a.exe", "MZ second"}}, "MZ first"},
      {"a folder named like one", {{"tools.exe/", ""}, {"tools.exe/run.exe", "MZ inner"}}, "MZ inner"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    fs::create_directories(temp_);
    test_kit::write_file(temp_ / UPDATE_EXE_NAME, "an earlier download");

    const StagedUpdate result = download(layout.members);

    EXPECT_EQ(result.exe, temp_ / UPDATE_EXE_NAME);
    EXPECT_EQ(test_kit::read_file(result.exe), layout.expected);
    // The digest the restart checks again is the unpacked executable's, not the archive's.
    EXPECT_EQ(result.sha256, sha256_of(layout.expected));
    EXPECT_FALSE(fs::exists(temp_ / UPDATE_ZIP_NAME));
    const std::vector<std::string> files = files_below(outer_.path());
    EXPECT_EQ(files, std::vector<std::string>{"用户/Temp/Brackwin_new.exe"});
    fs::remove_all(temp_);
  }
}

TEST_F(UpdaterTest, HostileMemberNamesLandInsideTheTemporaryFolder) {
  const std::vector<std::string> names = {
      "../../evil.exe",
      "..\\..\\evil.exe",
      (outer_ / "evil.exe").utf8(),  // absolute, with a drive letter on Windows
      "/" + core::path_to_utf8(std::filesystem::path(outer_.path()).relative_path() / "evil.exe"),
      ".../evil.exe",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const StagedUpdate result = download({{name, "MZ hostile"}});

    EXPECT_EQ(test_kit::read_file(result.exe), "MZ hostile");
    for (const std::string& file : files_below(outer_.path())) {
      EXPECT_TRUE(file.starts_with("用户/Temp/")) << file;
    }
    EXPECT_FALSE(fs::exists(outer_ / "evil.exe"));
    fs::remove_all(temp_);
  }
}

TEST_F(UpdaterTest, DigestIgnoresLetterCaseAndSurroundingBlanks) {
  const std::string archive = test_kit::zip_bytes({{"app.exe", "MZ"}});
  std::string digest = sha256_of(archive);
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  server_.on("/release.zip", archive_reply(archive));

  const StagedUpdate result = download_update(server_.url("/release.zip"), "  " + digest + " \t\n", nullptr, options_);

  EXPECT_EQ(test_kit::read_file(result.exe), "MZ");
}

TEST_F(UpdaterTest, AWrongOrMissingDigestRefusesTheArchiveUnopened) {
  const std::string archive = test_kit::zip_bytes({{"app.exe", "MZ"}});
  const std::string actual = sha256_of(archive);
  server_.on("/release.zip", archive_reply(archive));
  const std::string other = sha256_of("another release");

  for (const auto& [given, expected] :
       std::vector<std::pair<std::string, std::string>>{{"", ""}, {" " + other + " ", other}}) {
    test_kit::LogCapture log;
    const std::string message = "SHA-256 mismatch: expected " + expected + ", got " + actual;
    try {
      download_update(server_.url("/release.zip"), given, nullptr, options_);
      ADD_FAILURE() << "a download with digest '" << given << "' was accepted";
    } catch (const UpdateError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_EQ(log.messages(LogLevel::Debug), std::vector<std::string>{message});
    EXPECT_EQ(test_kit::read_file(temp_ / UPDATE_ZIP_NAME), archive);
    EXPECT_FALSE(fs::exists(temp_ / UPDATE_EXE_NAME));
    EXPECT_FALSE(fs::exists(temp_ / "app.exe"));
  }
}

TEST_F(UpdaterTest, AnArchiveWithoutAnExecutableIsRefusedAndKept) {
  const std::string archive = test_kit::zip_bytes({{"app.exe.txt", "x"}, {"bin/", ""}, {"app.ex", "y"}});
  server_.on("/release.zip", archive_reply(archive));
  test_kit::LogCapture log;

  try {
    download_update(server_.url("/release.zip"), sha256_of(archive), nullptr, options_);
    ADD_FAILURE() << "no failure";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), "No .exe found inside the zip archive");
  }
  EXPECT_EQ(log.messages(LogLevel::Debug), std::vector<std::string>{"download complete, sha256=" + sha256_of(archive)});
  EXPECT_EQ(test_kit::read_file(temp_ / UPDATE_ZIP_NAME), archive);
  EXPECT_EQ(files_below(outer_.path()), std::vector<std::string>{"用户/Temp/Brackwin_update.zip"});
}

TEST_F(UpdaterTest, ProgressComesAfterEveryWholeChunk) {
  const std::string archive = test_kit::zip_bytes({{"app.exe", noise(150000, 7)}});
  ASSERT_GT(archive.size(), 2 * UPDATE_CHUNK_SIZE);
  const std::uint64_t size = archive.size();

  for (BodyFraming framing : {BodyFraming::content_length, BodyFraming::until_close}) {
    progress_.clear();
    Reply reply = archive_reply(archive, framing);
    reply.trickle_bytes = 10000;  // the network's pieces do not decide the chunks
    reply.trickle_interval = 1ms;
    server_.on("/release.zip", reply);

    download_update(server_.url("/release.zip"), sha256_of(archive), record_progress(), options_);

    const std::uint64_t total = framing == BodyFraming::content_length ? size : 0;
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
        {65536, total}, {131072, total}, {size, total}};
    EXPECT_EQ(progress_, expected);
  }
}

TEST_F(UpdaterTest, NetworkFailuresEndTheDownload) {
  server_.on("/missing.zip", Reply::text(404, "Not Found", "no such release"));
  try {
    download_update(server_.url("/missing.zip"), "", nullptr, options_);
    ADD_FAILURE() << "a 404 was accepted";
  } catch (const UpdateError& e) {
    EXPECT_EQ(std::string(e.what()), "HTTP 404 Not Found for url: " + server_.url("/missing.zip"));
  }

  const std::string archive = test_kit::zip_bytes({{"app.exe", noise(100000, 3)}});
  Reply stalling = archive_reply(archive);
  stalling.stall_after_bytes = 70000;
  stalling.stall_mid_body = test_kit::STALL_FOREVER;
  server_.on("/stall.zip", stalling);
  options_.read_timeout = 500ms;
  try {
    download_update(server_.url("/stall.zip"), sha256_of(archive), record_progress(), options_);
    ADD_FAILURE() << "a stalled download was accepted";
  } catch (const platform::HttpError& e) {
    EXPECT_TRUE(e.timed_out()) << e.what();
  }
  EXPECT_EQ(progress_, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{65536, archive.size()}}));
  EXPECT_FALSE(fs::exists(temp_ / UPDATE_EXE_NAME));

  EXPECT_THROW(download_update("", "", nullptr, options_), UpdateError);
}

TEST(UpdateSourceTest, MissingOrNonTextMembersAreEmpty) {
  using Json = nlohmann::ordered_json;
  const UpdateSource full =
      update_source_of(Json::parse(R"({"version": "1.3", "download_url": "https://h/r.zip", "sha256": "AB"})"));
  EXPECT_EQ(full.download_url, "https://h/r.zip");
  EXPECT_EQ(full.sha256, "AB");
  for (const char* record : {R"({"_forced": true})", R"({"download_url": 5, "sha256": null})", "[]"}) {
    const UpdateSource empty = update_source_of(Json::parse(record));
    EXPECT_EQ(empty.download_url, "") << record;
    EXPECT_EQ(empty.sha256, "") << record;
  }
}

TEST(Sha256StreamTest, PiecesHashLikeTheWhole) {
  Sha256Stream digest;
  digest.update("a");
  digest.update("");
  digest.update("bc");
  EXPECT_EQ(digest.hex_digest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace orvelle::app
