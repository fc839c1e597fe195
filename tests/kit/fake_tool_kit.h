// Driving fake_tool from a test: copies of it installed under the names of real tools in
// a folder of the test's own, their instruction files written, their call records read.
//
//   TempDir dir;
//   FakeTools tools(dir.path());
//   tools.install("node", FakeBehaviour{.stdout_text = "v20.11.0\n", .exit_code = 0});
//   ScopedPathPrefix on_path(tools.dir());
//   ... code under test runs "node --version" ...
//   EXPECT_EQ(tools.calls("node").at(0).args, std::vector<std::string>{"--version"});
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/file_path.h"

namespace orvelle::test_kit {

// What an installed copy does when run, in this order: leave a grandchild behind, write
// its output and error, repeat a line, grow a file, stay silent, exit.
struct FakeBehaviour {
  std::string stdout_text{};
  std::string stderr_text{};
  int exit_code = 0;
  int sleep_ms = 0;
  // Written repeat_count times, repeat_interval_ms apart.
  std::string repeat_stdout{};
  int repeat_count = 0;
  int repeat_interval_ms = 0;
  // When set: a child of the tool that keeps its output open for this long after the
  // tool itself ended (see FakeTools::grandchild_finished).
  std::optional<int> grandchild_ms{};
  // Variables whose values (or absence) each call records.
  std::vector<std::string> record_env{};
  // When set: bytes appended to this file grow_count times, grow_interval_ms apart, with
  // nothing written to the output meanwhile (after the output above, before the sleep).
  std::optional<core::FilePath> grow_file{};
  int grow_count = 0;
  int grow_interval_ms = 0;
  // Files and folders whose presence each call records as it starts.
  std::vector<core::FilePath> record_exists{};
  // Files copied (from, to) before the output, as npm puts a package in place.
  std::vector<std::pair<core::FilePath, core::FilePath>> copy_files{};
  // When set, all of the above (but record_env) happens only in runs that have this argument;
  // other runs print nothing and exit with 0 (npm asked for its settings, say).
  std::string only_with_arg{};
};

struct FakeCall {
  std::vector<std::string> args;  // without the program itself
  std::string command_line;       // Windows: the whole command line, unsplit (UTF-8); Linux: empty
  std::string working_directory;  // UTF-8
  std::map<std::string, std::optional<std::string>> env;  // the record_env variables
  std::map<std::string, bool> exists;                     // the record_exists paths (UTF-8) and whether they were there
};

class FakeTools {
 public:
  explicit FakeTools(core::FilePath dir);

  // Copies fake_tool to <dir>/<name> (<name>.exe on Windows), sets its behaviour, and
  // returns the copy's full path.
  core::FilePath install(const std::string& name, const FakeBehaviour& behaviour = {});
  // The same with instruction lines written as given (see fake_tool_format.h), for
  // sequences FakeBehaviour cannot express.
  core::FilePath install_script(const std::string& name, const std::vector<std::string>& lines);
  // Changes what an installed copy does from its next run on.
  void set_behaviour(const std::string& name, const FakeBehaviour& behaviour);

  std::vector<FakeCall> calls(const std::string& name) const;
  // True once the grandchild left behind by `name` has run to its end (it was not killed).
  bool grandchild_finished(const std::string& name) const;

  core::FilePath path_of(const std::string& name) const;
  const core::FilePath& dir() const { return dir_; }

 private:
  core::FilePath beside(const std::string& name, std::string_view suffix) const;
  core::FilePath dir_;
};

// fake_tool as built next to the test executable.
core::FilePath fake_tool_binary();

// <name> with the platform's executable suffix (".exe" on Windows).
std::string executable_file_name(const std::string& name);

// Linux: a link <program>.exe beside `program`, so that code naming programs as Windows does
// (node.exe in the Node.js folder) finds the fake there too. Windows: nothing to do.
void add_windows_program_name(const core::FilePath& program);

// Copies the system's own programs named (file names in System32, such as "cmd.exe") into
// `dir`, for a test whose stand-in system folder (ORVELLE_TEST_SYSTEM_DIRECTORY) holds fakes
// beside the real ones. Under Wine a copy of a built-in program runs as the original does.
// Elsewhere there are none to copy and nothing happens.
void copy_system_programs(const core::FilePath& dir, const std::vector<std::string>& names);

// Puts `dir` first on this process's PATH; the old PATH comes back when it goes.
class ScopedPathPrefix {
 public:
  explicit ScopedPathPrefix(const core::FilePath& dir);
  ~ScopedPathPrefix();
  ScopedPathPrefix(const ScopedPathPrefix&) = delete;
  ScopedPathPrefix& operator=(const ScopedPathPrefix&) = delete;

 private:
  std::optional<std::string> old_;
};

// Sets (or, with nothing, removes) one variable; the old state comes back when it goes.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace orvelle::test_kit
