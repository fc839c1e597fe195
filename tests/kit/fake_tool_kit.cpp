#include "kit/fake_tool_kit.h"

#include <stdexcept>

#include "core/path_text.h"
#include "kit/fake_tool/fake_tool_format.h"
#include "kit/temp_dir.h"
#include "platform/environment.h"

namespace orvelle::test_kit {
namespace fs = std::filesystem;
namespace format = fake_tool_format;

namespace {

std::vector<std::string> instruction_lines(const FakeBehaviour& b) {
  std::vector<std::string> lines;
  for (const auto& name : b.record_env) lines.push_back("record_env=" + name);
  for (const auto& path : b.record_exists) lines.push_back("record_exists=" + format::escape(core::path_to_utf8(path)));
  if (!b.only_with_arg.empty()) lines.push_back("only_with_arg=" + format::escape(b.only_with_arg));
  for (const auto& [from, to] : b.copy_files) {
    lines.push_back("copy_file=" + format::escape(core::path_to_utf8(from)) + "|" +
                    format::escape(core::path_to_utf8(to)));
  }
  if (b.grandchild_ms) lines.push_back("spawn_grandchild_ms=" + std::to_string(*b.grandchild_ms));
  if (!b.stdout_text.empty()) lines.push_back("stdout=" + format::escape(b.stdout_text));
  if (!b.stderr_text.empty()) lines.push_back("stderr=" + format::escape(b.stderr_text));
  if (b.repeat_count > 0) {
    lines.push_back("repeat_stdout=" + std::to_string(b.repeat_count) + "," + std::to_string(b.repeat_interval_ms) +
                    "," + format::escape(b.repeat_stdout));
  }
  if (b.grow_file) {
    lines.push_back("grow_file=" + std::to_string(b.grow_count) + "," + std::to_string(b.grow_interval_ms) + "," +
                    format::escape(core::path_to_utf8(*b.grow_file)));
  }
  if (b.sleep_ms > 0) lines.push_back("sleep_ms=" + std::to_string(b.sleep_ms));
  lines.push_back("exit=" + std::to_string(b.exit_code));
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

}  // namespace

FakeTools::FakeTools(core::FilePath dir) : dir_(std::move(dir)) { fs::create_directories(dir_); }

core::FilePath FakeTools::beside(const std::string& name, std::string_view suffix) const {
  return dir_ / (name + std::string(suffix));
}

core::FilePath FakeTools::path_of(const std::string& name) const { return dir_ / executable_file_name(name); }

core::FilePath FakeTools::install(const std::string& name, const FakeBehaviour& behaviour) {
  return install_script(name, instruction_lines(behaviour));
}

core::FilePath FakeTools::install_script(const std::string& name, const std::vector<std::string>& lines) {
  const core::FilePath target = path_of(name);
  fs::copy_file(fake_tool_binary(), target, fs::copy_options::overwrite_existing);
  add_windows_program_name(target);
  write_file(beside(name, format::INSTRUCTION_SUFFIX), joined(lines));
  return target;
}

void FakeTools::set_behaviour(const std::string& name, const FakeBehaviour& behaviour) {
  write_file(beside(name, format::INSTRUCTION_SUFFIX), joined(instruction_lines(behaviour)));
}

std::vector<FakeCall> FakeTools::calls(const std::string& name) const {
  std::vector<FakeCall> calls;
  const core::FilePath file = beside(name, format::CALLS_SUFFIX);
  if (!fs::exists(file)) return calls;
  const std::string text = read_file(file);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line == "call") {
      calls.emplace_back();
    } else if (calls.empty() || line == "end") {
      continue;
    } else if (line.rfind("arg=", 0) == 0) {
      calls.back().args.push_back(format::unescape(line.substr(4)));
    } else if (line.rfind("cmdline=", 0) == 0) {
      calls.back().command_line = format::unescape(line.substr(8));
    } else if (line.rfind("cwd=", 0) == 0) {
      calls.back().working_directory = format::unescape(line.substr(4));
    } else if (line.rfind("env=", 0) == 0) {
      const size_t eq = line.find('=', 4);
      calls.back().env[line.substr(4, eq - 4)] = format::unescape(line.substr(eq + 1));
    } else if (line.rfind("unset=", 0) == 0) {
      calls.back().env[line.substr(6)] = std::nullopt;
    } else if (line.rfind("exists=", 0) == 0) {
      calls.back().exists[format::unescape(line.substr(9))] = line[7] == '1';
    }
  }
  return calls;
}

bool FakeTools::grandchild_finished(const std::string& name) const {
  return fs::exists(beside(name, format::GRANDCHILD_SUFFIX));
}

core::FilePath fake_tool_binary() {
  const core::FilePath binary = test_binary_dir() / executable_file_name("fake_tool");
  if (!fs::exists(binary)) throw std::runtime_error("fake_tool is not built: " + binary.utf8());
  return binary;
}

ScopedPathPrefix::ScopedPathPrefix(const core::FilePath& dir) : old_(platform::find_env("PATH")) {
  const std::string entry = core::path_to_utf8(dir);
  platform::set_process_path(old_ && !old_->empty() ? entry + platform::path_list_separator() + *old_ : entry);
}

ScopedPathPrefix::~ScopedPathPrefix() {
  if (old_) {
    platform::set_process_path(*old_);
  } else {
    platform::unset_env("PATH");
  }
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(platform::find_env(name_)) {
  if (value) {
    platform::set_env(name_, *value);
  } else {
    platform::unset_env(name_);
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    platform::set_env(name_, *old_);
  } else {
    platform::unset_env(name_);
  }
}

}  // namespace orvelle::test_kit
