#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/download/downloader.h"
#include "app/settings/user_json_file.h"
#include "core/path_text.h"
#include "kit/loopback_server.h"
#include "kit/temp_dir.h"
#include "platform/atomic_file.h"

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_kit::read_file;
using test_kit::TempDir;
using test_kit::write_file;

enum class Outcome { replaced, failed, crashed };

struct FaultCase {
  const char* name;
  AtomicWriteFault fault;
  Outcome outcome;
};

const FaultCase FAULT_CASES[] = {
    {"no fault", AtomicWriteFault::none, Outcome::replaced},
    {"create fails", AtomicWriteFault::fail_create, Outcome::failed},
    {"write fails", AtomicWriteFault::fail_write, Outcome::failed},
    {"flush fails", AtomicWriteFault::fail_flush, Outcome::failed},
    {"rename fails", AtomicWriteFault::fail_rename, Outcome::failed},
    {"crash after create", AtomicWriteFault::crash_after_create, Outcome::crashed},
    {"crash in the middle of writing", AtomicWriteFault::crash_mid_write, Outcome::crashed},
    {"crash after write", AtomicWriteFault::crash_after_write, Outcome::crashed},
    {"crash after flush", AtomicWriteFault::crash_after_flush, Outcome::crashed},
};

// What a download's file is fetched from; one server for the whole table.
test_kit::LoopbackServer& download_server() {
  static auto* server = new test_kit::LoopbackServer;
  return *server;
}

// The ways the program writes a file whole: the replacement primitive itself (the shortcut
// icon), Claude Code's JSON files written through it (settings.json, .claude.json), and a
// download, which goes to "<name>.part" and is renamed over the name once complete.
struct Writer {
  const char* file_name;
  std::string old_bytes;
  std::string new_bytes;
  void (*write)(const fs::path& file, const std::string& bytes);
  // Whether a failed write removes its temporary file itself; a failed download leaves its
  // ".part", which the next download of that file starts over.
  bool cleans_up_after_failure = true;
};

const Writer WRITERS[] = {
    {"orvelle.ico", "\0\0\1\0old icon"s, "\0\0\1\0new icon, longer than before"s,
     [](const fs::path& file, const std::string& bytes) { replace_file_atomically(file, bytes); }},
    {"settings.json", "{\n  \"env\": {}\n}", "{\n  \"model\": \"新模型\"\n}",
     [](const fs::path& file, const std::string&) {
       app::write_user_json_file(file, {{"model", "新模型"}}, false);
     }},
    {"node-v22.12.0-x64.msi", "old installer", std::string(3 * app::DOWNLOAD_CHUNK_SIZE + 17, 'n'),
     [](const fs::path& file, const std::string& bytes) {
       download_server().on("/node.msi", test_kit::Reply::text(200, "OK", bytes));
       app::download_file(download_server().url("/node.msi"), core::FilePath(file));
     },
     false},
};

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

std::optional<std::string> content(const fs::path& file) {
  if (!fs::exists(file)) return std::nullopt;
  return read_file(file);
}

// Every step of a write failed or cut short in turn, with and without a file already there:
// the file is the old bytes exactly or the new bytes exactly, and no temporary file is left
// behind once the program runs again (after a failed replacement at once, otherwise after the
// next write).
TEST(AtomicFileFaultTest, AFileIsReplacedWholeOrNotAtAllWhateverStepFails) {
  for (const Writer& writer : WRITERS) {
    for (const bool had_file : {true, false}) {
      for (const FaultCase& c : FAULT_CASES) {
        SCOPED_TRACE(std::string(writer.file_name) + (had_file ? ", existing file, " : ", no file yet, ") + c.name);
        TempDir dir("替换");
        const fs::path file = dir / writer.file_name;
        if (had_file) write_file(file, writer.old_bytes);
        const std::optional<std::string> before = content(file);

        set_atomic_write_fault_for_testing(c.fault);
        switch (c.outcome) {
          case Outcome::replaced:
            writer.write(file, writer.new_bytes);
            EXPECT_EQ(content(file), writer.new_bytes);
            break;
          case Outcome::failed:
            try {
              writer.write(file, writer.new_bytes);
              ADD_FAILURE() << "the write did not fail";
            } catch (const AtomicWriteCrashForTesting&) {
              ADD_FAILURE() << "the write stopped as a crash, not as a failure";
            } catch (const std::exception&) {
            }
            EXPECT_EQ(content(file), before);
            if (!writer.cleans_up_after_failure) {
              writer.write(file, writer.new_bytes);
              EXPECT_EQ(content(file), writer.new_bytes);
            }
            break;
          case Outcome::crashed:
            EXPECT_THROW(writer.write(file, writer.new_bytes), AtomicWriteCrashForTesting);
            EXPECT_EQ(content(file), before);
            // The program starts again and writes the file once more.
            writer.write(file, writer.new_bytes);
            EXPECT_EQ(content(file), writer.new_bytes);
            break;
        }
        const bool left_untouched = c.outcome == Outcome::failed && writer.cleans_up_after_failure && !had_file;
        const std::vector<std::string> expected =
            left_untouched ? std::vector<std::string>{} : std::vector<std::string>{writer.file_name};
        EXPECT_EQ(folder_names(dir.path()), expected);
      }
    }
  }
}

}  // namespace
}  // namespace orvelle::platform
