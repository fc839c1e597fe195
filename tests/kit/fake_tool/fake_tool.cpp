// A stand-in for the programs the installer runs (node, git, npm, msiexec, powershell...).
// Tests copy it under those names into a temporary folder put on PATH; each copy does
// what its instruction file says and records how it was called. Formats: fake_tool_format.h.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/path_text.h"
#include "fake_tool_format.h"
#include "platform/environment.h"
#include "platform/executable_path.h"
#include "platform/file_open.h"
#include "platform/operation_lock.h"
#include "platform/own_arguments.h"
#include "platform/process.h"
#include "platform/standard_streams.h"

namespace fs = std::filesystem;
namespace format = orvelle::test_kit::fake_tool_format;
using namespace orvelle;

namespace {

std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::FILE* f = platform::open_file(file, "rb");
  if (!f) return lines;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

void append_file(const fs::path& file, const std::string& bytes) {
  std::FILE* f = platform::open_file(file, "ab");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Byte by byte: under Wine, std::filesystem::copy_file of the MinGW build left an existing
// destination unchanged.
void copy_file(const fs::path& from, const fs::path& to) {
  std::error_code ignored;
  fs::create_directories(to.parent_path(), ignored);
  std::FILE* in = platform::open_file(from, "rb");
  if (!in) return;
  std::FILE* out = platform::open_file(to, "wb");
  if (out) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, out);
    std::fclose(out);
  }
  std::fclose(in);
  fs::permissions(to, fs::status(from, ignored).permissions(), ignored);  // a program stays runnable
}

void sleep_ms(long ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string record(const std::vector<std::string>& args, const std::vector<std::string>& instructions) {
  std::string out = "call\n";
  out += "cmdline=" + format::escape(platform::own_command_line()) + "\n";
  for (const auto& a : args) out += "arg=" + format::escape(a) + "\n";
  out += "cwd=" + format::escape(core::path_to_utf8(fs::current_path())) + "\n";
  for (const auto& line : instructions) {
    if (line.rfind("record_env=", 0) != 0) continue;
    const std::string name = line.substr(11);
    const auto value = platform::find_env(name);
    out += value ? "env=" + name + "=" + format::escape(*value) + "\n" : "unset=" + name + "\n";
  }
  for (const auto& line : instructions) {
    if (line.rfind("record_exists=", 0) != 0) continue;
    const std::string path = line.substr(14);
    std::error_code ignored;
    out += std::string("exists=") + (fs::exists(core::utf8_to_path(format::unescape(path)), ignored) ? "1," : "0,") +
           path + "\n";
  }
  return out + "end\n";
}

// How many runs <name>.calls records, this one included.
long count_calls(const fs::path& calls) {
  long count = 0;
  for (const std::string& line : read_lines(calls)) count += line == "call" ? 1 : 0;
  return count;
}

// "COUNT,MS,TEXT"
void repeat_stdout(const std::string& instruction) {
  const size_t a = instruction.find(',');
  const size_t b = a == std::string::npos ? a : instruction.find(',', a + 1);
  if (b == std::string::npos) return;
  const long count = std::stol(instruction.substr(0, a));
  const long interval = std::stol(instruction.substr(a + 1, b - a - 1));
  const std::string text = format::unescape(instruction.substr(b + 1));
  for (long i = 0; i < count; ++i) {
    if (i) sleep_ms(interval);
    platform::write_standard_output(text);
  }
}

// "COUNT,MS,PATH"
void grow_file(const std::string& instruction) {
  const size_t a = instruction.find(',');
  const size_t b = a == std::string::npos ? a : instruction.find(',', a + 1);
  if (b == std::string::npos) return;
  const long count = std::stol(instruction.substr(0, a));
  const long interval = std::stol(instruction.substr(a + 1, b - a - 1));
  const fs::path file = core::utf8_to_path(format::unescape(instruction.substr(b + 1)));
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  std::FILE* f = platform::open_file(file, "ab");
  if (!f) return;
  const std::string block(4096, 'x');
  for (long i = 0; i < count; ++i) {
    if (i) sleep_ms(interval);
    std::fwrite(block.data(), 1, block.size(), f);
    std::fflush(f);
  }
  std::fclose(f);
}

int run_grandchild(const std::vector<std::string>& args) {
  sleep_ms(std::stol(args[1]));
  append_file(core::utf8_to_path(args[2]), "done\n");
  return 0;
}

}  // namespace

int main() {
  const std::vector<std::string> args = platform::own_arguments();
  if (args.size() == 3 && args[0] == format::GRANDCHILD_FLAG) return run_grandchild(args);

  const fs::path self = platform::executable_path();
  const std::string name = core::path_to_utf8(self.stem());
  const fs::path dir = self.parent_path();
  const auto beside = [&](std::string_view suffix) {
    return dir / fs::path(core::utf8_to_path(name + std::string(suffix)));
  };

  const std::vector<std::string> instructions = read_lines(beside(format::INSTRUCTION_SUFFIX));
  if (std::find(instructions.begin(), instructions.end(), "record_calls=0") == instructions.end()) {
    append_file(beside(format::CALLS_SUFFIX), record(args, instructions));
  }

  int exit_code = 0;
  std::optional<platform::OperationLock> operation_lock;  // held until the program ends
  bool applies = true;  // only_with_arg can make the lines after it apply to some runs only
  for (const auto& line : instructions) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "only_with_arg") {
      const std::string wanted = format::unescape(value);
      applies = wanted.empty();
      for (const auto& arg : args) applies = applies || arg == wanted;
      continue;
    }
    if (!applies) continue;
    if (key == "stdout") {
      platform::write_standard_output(format::unescape(value));
    } else if (key == "stderr") {
      platform::write_standard_error(format::unescape(value));
    } else if (key == "sleep_ms") {
      sleep_ms(std::stol(value));
    } else if (key == "repeat_stdout") {
      repeat_stdout(value);
    } else if (key == "grow_file") {
      grow_file(value);
    } else if (key == "spawn_grandchild_ms") {
      platform::DetachedOptions options;
      options.share_standard_streams = true;
      platform::start_detached({core::path_to_utf8(self), std::string(format::GRANDCHILD_FLAG), value,
                                core::path_to_utf8(beside(format::GRANDCHILD_SUFFIX))},
                               options);
    } else if (key == "hold_operation_lock") {
      if (auto taken = platform::OperationLock::take(std::chrono::milliseconds(std::stol(value)))) {
        operation_lock.emplace(std::move(*taken));
      }
      platform::write_standard_output(operation_lock ? "held\n" : "not held\n");
    } else if (key == "remove_file") {
      std::error_code ignored;
      fs::remove(core::utf8_to_path(format::unescape(value)), ignored);
    } else if (key == "copy_file") {
      // Copied the way a package manager puts a downloaded program in place.
      const size_t bar = value.find('|');
      copy_file(core::utf8_to_path(format::unescape(value.substr(0, bar))),
                core::utf8_to_path(format::unescape(value.substr(bar + 1))));
    } else if (key == "exit_if_arg") {
      const size_t comma = value.find(',');
      const std::string text = format::unescape(value.substr(comma + 1));
      for (const auto& arg : args) {
        if (arg == text) exit_code = std::stoi(value.substr(0, comma));
      }
    } else if (key == "exit_first_calls") {
      const size_t comma = value.find(',');
      if (count_calls(beside(format::CALLS_SUFFIX)) <= std::stol(value.substr(0, comma))) {
        exit_code = std::stoi(value.substr(comma + 1));
      }
    } else if (key == "exit") {
      exit_code = std::stoi(value);
    }
  }
  return exit_code;
}
