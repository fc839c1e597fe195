#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/user_json_file.h"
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

const FaultCase kFaultCases[] = {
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

// The two ways the program replaces a file whole: the primitive itself (the shortcut icon) and
// Claude Code's JSON files written through it (settings.json, .claude.json).
struct Writer {
  const char* file_name;
  std::string old_bytes;
  std::string new_bytes;
  void (*write)(const fs::path& file, const std::string& bytes);
};

const Writer kWriters[] = {
    {"orvelle.ico", "\0\0\1\0old icon"s, "\0\0\1\0new icon, longer than before"s,
     [](const fs::path& file, const std::string& bytes) { replace_file_atomically(file, bytes); }},
    {"settings.json", "{\n  \"env\": {}\n}", "{\n  \"model\": \"新模型\"\n}",
     [](const fs::path& file, const std::string&) {
       app::write_user_json_file(file, {{"model", "新模型"}}, false);
     }},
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

// Every step of a replacement failed or cut short in turn, with and without a file already
// there: the file is the old bytes exactly or the new bytes exactly, and no temporary file is
// left behind once the program runs again (at once after a failure, after the next write
// after a crash).
TEST(AtomicFileFaultTest, AFileIsReplacedWholeOrNotAtAllWhateverStepFails) {
  for (const Writer& writer : kWriters) {
    for (const bool had_file : {true, false}) {
      for (const FaultCase& c : kFaultCases) {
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
            EXPECT_THROW(writer.write(file, writer.new_bytes), FileReplaceError);
            EXPECT_EQ(content(file), before);
            break;
          case Outcome::crashed:
            EXPECT_THROW(writer.write(file, writer.new_bytes), AtomicWriteCrashForTesting);
            EXPECT_EQ(content(file), before);
            // The program starts again and writes the file once more.
            writer.write(file, writer.new_bytes);
            EXPECT_EQ(content(file), writer.new_bytes);
            break;
        }
        const std::vector<std::string> expected =
            c.outcome == Outcome::failed && !had_file ? std::vector<std::string>{} : std::vector<std::string>{writer.file_name};
        EXPECT_EQ(folder_names(dir.path()), expected);
      }
    }
  }
}

}  // namespace
}  // namespace orvelle::platform
