// The soak: the test build of the console program installs, configures, repairs and removes
// everything, cycle after cycle, on this (Wine) machine, against loopback mirrors and stand-in
// installers and npm; after each cycle the places it touches must be exactly as they were
// before the first. Then, for each chosen kill point, the program is ended half-way through an
// installation or a removal, a repair must complete, nothing the user owned may have changed,
// and a removal must again leave the machine as it was.
//
//   orvelle_soak [CYCLES] [--kills all|none|POINT,...]
//
// One line per cycle and per kill (its time and anything left or changed), then
// "cycles: N, left behind: K" (K: cycles and kills after which the machine differed). Exits 0
// only when K is 0 and every step of the program succeeded.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utf.h"
#include "kit/fake_tool_kit.h"
#include "kit/loopback_server.h"
#include "kit/temp_dir.h"
#include "platform/environment.h"
#include "platform/environment_block.h"
#include "platform/process.h"
#include "platform/system_folders.h"
#include "soak/machine_snapshot.h"
#include "soak/soak_kill_points.h"

namespace orvelle::soak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const NODE_MSI_PATH = "/org/dist/v22.12.0/node-v22.12.0-x64.msi";
const char* const GIT_SETUP = "Git-2.47.1.2-64-bit";
const char* const USER_PATH = "C:\\工具\\bin;%USERPROFILE%\\bin";
const char* const MACHINE_PATH_OWN_ENTRY = "C:\\浸泡自有";

// The kit's, with the folders made first.
void write_file(const core::FilePath& file, const std::string& bytes) {
  fs::create_directories(fs::path(file.parent_path()));
  test_kit::write_file(file, bytes);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A registry text value, read and written whole, for the user's own PATH entries.
std::optional<std::wstring> read_path_value(HKEY root, const wchar_t* key) {
  wchar_t data[32768];
  DWORD size = sizeof data;
  DWORD type = 0;
  if (RegGetValueW(root, key, L"Path", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, data, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(data);
}

void write_path_value(HKEY root, const wchar_t* key, const std::optional<std::wstring>& value) {
  HKEY opened;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("cannot open a PATH key");
  }
  if (value) {
    RegSetValueExW(opened, L"Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                   static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteValueW(opened, L"Path");
  }
  RegCloseKey(opened);
}

const wchar_t* const MACHINE_ENVIRONMENT = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

SnapshotPlaces running_programs() { return {{}, {}, {}, true}; }

struct RunEnd {
  int exit_code = -1;
  bool killed = false;
  bool reached = false;  // the kill point, when there was one
};

class Soak {
 public:
  Soak() = default;

  void prepare();
  void restore();
  int run(int cycles, const std::vector<KillPoint>& kills);

 private:
  void serve();
  void put_users_own_things();
  void use_windows_installer_once();
  SnapshotPlaces places() const;
  RunEnd run_program(const std::vector<std::string>& args, const platform::EnvironmentMap& extra = {},
                     const std::function<bool()>& kill_when = {});
  bool step(const std::vector<std::string>& args, std::vector<std::string>& failures);
  void settle();
  std::vector<std::string> kill_run(const KillPoint& point, std::vector<std::string>& failures);
  std::function<bool()> trigger(const KillPoint& point, platform::EnvironmentMap& extra);
  int processes_named(const std::string& name) const;

  test_kit::TempDir dir_{"浸泡"};
  core::FilePath scratch_ = dir_ / "scratch";
  core::FilePath system_ = dir_ / "system";
  core::FilePath profile_ = dir_ / "用户 张三";
  core::FilePath appdata_ = profile_ / "AppData" / "Roaming";
  core::FilePath temp_ = profile_ / "AppData" / "Local" / "Temp";
  core::FilePath program_ = dir_ / "run" / "orvelle.exe";
  test_kit::LoopbackServer server_;
  platform::EnvironmentMap env_;
  std::atomic<bool> stall_next_msi_{false};
  std::optional<std::wstring> original_user_path_;
  std::optional<std::wstring> original_machine_path_;
  Snapshot baseline_;
  int run_count_ = 0;
};

void Soak::serve() {
  const std::string msi = test_kit::read_file(test_kit::test_binary_dir() / "test-fixtures" / "soak-node.msi");
  server_.on("/org/dist/index.json",
             test_kit::Reply::text(200, "OK", R"([{"version":"v22.12.0","lts":"Jod","files":["win-x64-msi"]}])"));
  server_.on(NODE_MSI_PATH, [this, msi](const test_kit::RecordedRequest&) {
    test_kit::Reply reply = test_kit::Reply::text(200, "OK", msi);
    if (stall_next_msi_.exchange(false)) {
      reply.stall_after_bytes = msi.size() / 2;
      reply.stall_mid_body = 20s;
    }
    return reply;
  });
  server_.on(
      "/gh-api/repos/git-for-windows/git/releases/latest",
      test_kit::Reply::text(200, "OK",
                            R"({"assets":[{"name":")" + std::string(GIT_SETUP) + R"(.exe","browser_download_url":")" +
                                server_.url("/gh/" + std::string(GIT_SETUP) + ".exe") + R"("}]})"));
  server_.on("/gh/" + std::string(GIT_SETUP) + ".exe",
             test_kit::Reply::text(200, "OK", test_kit::read_file(test_kit::test_binary_dir() / "soak_git_setup.exe")));
  server_.on(
      "/npm/@anthropic-ai/claude-code",
      test_kit::Reply::text(200, "OK", R"({"name":"@anthropic-ai/claude-code","dist-tags":{"latest":"2.0.14"}})"));
  server_.on("/api/web/domain_info", test_kit::Reply::text(200, "OK", R"({"can_fetch": true})"));
  server_.on("/relay/api/v1/messages", test_kit::Reply::text(200, "OK", R"({"type": "message"})"));
  const nlohmann::json endpoints = {{"node_mirror", server_.url("/cn")},         {"node_official", server_.url("/org")},
                                    {"github_api", server_.url("/gh-api")},      {"git_mirror", server_.url("/tuna")},
                                    {"github_downloads", server_.url("/gh-dl")}, {"service", server_.url("/service")}};
  write_file(scratch_ / "endpoints.json", endpoints.dump());
}

// What the user had before us, which every cycle must leave exactly as it was.
void Soak::put_users_own_things() {
  write_file(profile_ / ".claude" / "settings.json",
             "{\n  \"theme\": \"dark\",\n  \"env\": {\n    \"HTTPS_PROXY\": \"http://127.0.0.1:7890\"\n  },\n"
             "  \"permissions\": {\n    \"allow\": [\n      \"Bash(git status)\"\n    ]\n  }\n}\n");
  write_file(profile_ / ".claude.json", "{\n  \"numStartups\": 12,\n  \"projects\": {}\n}\n");
  write_file(profile_ / "文档" / "笔记.txt", "我自己的文件\r\n");
  fs::create_directories(fs::path(appdata_));
  original_user_path_ = read_path_value(HKEY_CURRENT_USER, L"Environment");
  original_machine_path_ = read_path_value(HKEY_LOCAL_MACHINE, MACHINE_ENVIRONMENT);
  write_path_value(HKEY_CURRENT_USER, L"Environment", core::utf8_to_wide(USER_PATH));
  write_path_value(HKEY_LOCAL_MACHINE, MACHINE_ENVIRONMENT,
                   original_machine_path_.value_or(L"") + L";" + core::utf8_to_wide(MACHINE_PATH_OWN_ENTRY));
}

void Soak::prepare() {
  const fs::path program_files = fs::path(core::FilePath(platform::get_env("ProgramW6432", "C:\\Program Files")));
  if (fs::exists(program_files / "nodejs") || fs::exists(program_files / "Git")) {
    throw std::runtime_error("the soak needs a machine without Node.js and Git");
  }
  fs::create_directories(fs::path(scratch_));
  fs::create_directories(fs::path(temp_));
  fs::create_directories(fs::path(program_.parent_path()));
  fs::copy_file(fs::path(test_kit::test_binary_dir() / "orvelle.exe"), fs::path(program_));

  test_kit::copy_system_programs(system_, {"cmd.exe", "msiexec.exe"});
  test_kit::FakeTools system(system_);
  system.install_script("taskkill", {"record_calls=0"});  // restarting Explorer would end Wine's desktop
  system.install_script("explorer", {"record_calls=0"});
  test_kit::FakeTools(system_ / "WindowsPowerShell" / "v1.0")
      .install_script("powershell", {"record_calls=0", "stdout=RemoteSigned\\r\\n"});
  test_kit::FakeTools(scratch_).install_script("stall", {"record_calls=0", "sleep_ms=30000"});

  const core::FilePath package = scratch_ / "claude-code";
  write_file(package / "package.json",
             R"({"name": "@anthropic-ai/claude-code", "version": "2.0.14", "bin": {"claude": "bin/claude.exe"}})");
  test_kit::FakeTools(package / "bin").install_script("claude", {"record_calls=0", "stdout=2.0.14 (Claude Code)\\n"});

  serve();
  env_ = platform::current_environment();
  env_["USERPROFILE"] = profile_.utf8();
  env_["APPDATA"] = appdata_.utf8();
  env_["LOCALAPPDATA"] = (profile_ / "AppData" / "Local").utf8();
  env_["TEMP"] = env_["TMP"] = temp_.utf8();
  env_["ORVELLE_TEST_SYSTEM_DIRECTORY"] = system_.utf8();
  env_["ORVELLE_TEST_TRUST_INSTALLERS"] = "1";
  env_["ORVELLE_TEST_NPM_REGISTRY"] = server_.url("/npm");
  env_["ORVELLE_TEST_WEBFETCH_PREFLIGHT_URL"] = server_.url("/api/web/domain_info");
  env_["ORVELLE_SOAK_FAKE_TOOL"] = test_kit::fake_tool_binary().utf8();
  env_["ORVELLE_SOAK_CLAUDE_PACKAGE"] = package.utf8();
  env_["ORVELLE_API_KEY"] = "sk-soak-7d1e";

  put_users_own_things();
  use_windows_installer_once();
  baseline_ = take_snapshot(places());
}

// Every real PC has used Windows Installer before: its own folder and keys, which it makes on
// first use and keeps, belong to the machine as the soak finds it.
void Soak::use_windows_installer_once() {
  const std::string msi = (test_kit::test_binary_dir() / "test-fixtures" / "soak-node.msi").utf8();
  for (const char* action : {"/i", "/x"}) {
    platform::RunOptions options;
    options.time_limit = 2min;
    const platform::RunResult result =
        platform::run_and_wait({platform::system_program({"msiexec.exe"}).utf8(), action, msi, "/qn"}, options);
    if (!result.ok() || result.exit_code != 0) {
      throw std::runtime_error(std::string("msiexec ") + action + " failed: " + std::to_string(result.exit_code) + " " +
                               result.error);
    }
  }
}

void Soak::restore() {
  write_path_value(HKEY_CURRENT_USER, L"Environment", original_user_path_);
  write_path_value(HKEY_LOCAL_MACHINE, MACHINE_ENVIRONMENT, original_machine_path_);
}

SnapshotPlaces Soak::places() const {
  const core::FilePath program_files(platform::get_env("ProgramW6432", "C:\\Program Files"));
  const core::FilePath windows(platform::get_env("SystemRoot", "C:\\windows"));
  const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  SnapshotPlaces places;
  for (bool machine : {true, false}) {
    for (const char* key : {"Software\\Claude Code Orvelle", "SOFTWARE\\Classes\\Directory\\shell\\ClaudeCode",
                            "SOFTWARE\\Classes\\Directory\\Background\\shell\\ClaudeCode",
                            "Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}",
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
      places.registry.push_back({machine, key});
    }
  }
  for (const char* key : {"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "SOFTWARE\\Node.js",
                          "SOFTWARE\\GitForWindows", "SOFTWARE\\Classes\\Installer",
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer",
                          "SOFTWARE\\Microsoft\\Active Setup\\Installed Components",
                          "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"}) {
    places.registry.push_back({true, key});
  }
  places.registry.push_back({false, "Environment"});
  places.folders = {program_files / "nodejs", program_files / "Git", profile_, windows / "Installer",
                    core::FilePath(platform::get_env("ProgramData", "C:\\ProgramData"))};
  places.user_json = {{profile_ / ".claude" / "settings.json",
                       {"env.ANTHROPIC_BASE_URL", "env.ANTHROPIC_AUTH_TOKEN", "env.ANTHROPIC_API_KEY",
                        "env.ANTHROPIC_MODEL", "env.ANTHROPIC_DEFAULT_OPUS_MODEL", "env.ANTHROPIC_DEFAULT_SONNET_MODEL",
                        "env.ANTHROPIC_DEFAULT_HAIKU_MODEL", "env.CLAUDE_CODE_GIT_BASH_PATH",
                        "env.CLAUDE_CODE_MAX_CONTEXT_TOKENS", "skipWebFetchPreflight", "hasCompletedOnboarding"}},
                      {profile_ / ".claude.json", {"hasCompletedOnboarding"}}};
  return places;
}

int Soak::processes_named(const std::string& name) const {
  const Snapshot now = items_starting(take_snapshot(running_programs()), "proc:" + name);
  const auto it = now.find("proc:" + name);
  return it == now.end() ? 0 : std::atoi(it->second.c_str());
}

// Runs the program with `args` to its end, or until `kill_when` answers true, when it is ended
// on the spot as Task Manager ends a program. Its output goes to a log of its own.
RunEnd Soak::run_program(const std::vector<std::string>& args, const platform::EnvironmentMap& extra,
                         const std::function<bool()>& kill_when) {
  platform::EnvironmentMap environment = env_;
  for (const auto& [name, value] : extra) environment[name] = value;
  std::wstring line = L"\"" + core::utf8_to_wide(program_.utf8()) + L"\"";
  for (const std::string& arg : args) line += L" \"" + core::utf8_to_wide(arg) + L"\"";
  const std::wstring block = platform::windows_environment_block(environment);

  const core::FilePath log = scratch_ / "logs" / (std::to_string(++run_count_) + "-" + args.front() + ".log");
  fs::create_directories(fs::path(log.parent_path()));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW(fs::path(log).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE input =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = startup.hStdError = output;
  PROCESS_INFORMATION process{};
  const std::wstring folder = core::utf8_to_wide(program_.parent_path().utf8());
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                      const_cast<wchar_t*>(block.c_str()), folder.c_str(), &startup, &process);
  CloseHandle(output);
  CloseHandle(input);
  if (!started) throw std::runtime_error("cannot start the program");
  CloseHandle(process.hThread);

  RunEnd end;
  const auto limit = Clock::now() + 10min;
  while (WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
    if (kill_when && !end.reached && kill_when()) {
      end.reached = true;
      TerminateProcess(process.hProcess, 1);
      end.killed = true;
    }
    if (Clock::now() > limit) {
      TerminateProcess(process.hProcess, 1);
      std::printf("  %s ran over ten minutes and was ended; its log: %s\n", args.front().c_str(), log.utf8().c_str());
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  end.exit_code = static_cast<int>(code);
  if (!end.killed && end.exit_code != 0) {
    std::printf("  %s ended with %d; its output:\n%s\n", args.front().c_str(), end.exit_code,
                test_kit::read_file(log).c_str());
  }
  return end;
}

bool Soak::step(const std::vector<std::string>& args, std::vector<std::string>& failures) {
  const RunEnd end = run_program(args);
  if (end.exit_code == 0) return true;
  failures.push_back(args.front() + " ended with " + std::to_string(end.exit_code));
  return false;
}

// Waits for the programs that ours started to end (an uninstaller's helper, a child of a killed
// run), so that the next run or snapshot meets a machine at rest.
void Soak::settle() {
  const Snapshot running = items_starting(baseline_, "proc:");
  const auto limit = Clock::now() + 90s;
  while (Clock::now() < limit && items_starting(take_snapshot(running_programs()), "proc:") != running) {
    std::this_thread::sleep_for(200ms);
  }
}

std::function<bool()> Soak::trigger(const KillPoint& point, platform::EnvironmentMap& extra) {
  const core::FilePath signal = scratch_ / "signal";
  std::error_code ignored;
  fs::remove(fs::path(signal), ignored);
  const auto signalled = [signal] { return fs::exists(fs::path(signal)); };
  switch (point.where) {
    case KillPlace::download: {
      stall_next_msi_ = true;
      const size_t before = server_.request_count(NODE_MSI_PATH);
      return [this, before] {
        if (server_.request_count(NODE_MSI_PATH) == before) return false;
        std::this_thread::sleep_for(300ms);  // well into the stalled body
        return true;
      };
    }
    case KillPlace::msiexec: {
      const int before = processes_named("msiexec.exe");
      return [this, before] { return processes_named("msiexec.exe") > before; };
    }
    case KillPlace::npm:
      extra["ORVELLE_SOAK_NPM_SIGNAL"] = signal.utf8();
      extra["ORVELLE_SOAK_NPM_STALL"] = (scratch_ / "stall.exe").utf8();
      return signalled;
    case KillPlace::path_write:
      extra["ORVELLE_TEST_PAUSE_AT"] = "path-write";
      extra["ORVELLE_TEST_PAUSE_SIGNAL"] = signal.utf8();
      return signalled;
    case KillPlace::settings_write:
      extra["ORVELLE_TEST_PAUSE_AT"] = "file-replace";
      extra["ORVELLE_TEST_PAUSE_SIGNAL"] = signal.utf8();
      return signalled;
  }
  return {};
}

const std::vector<std::string> CONFIGURE = {"configure", "--base-url", "http://127.0.0.1:9/relay/api", "--model",
                                            "glm-4.6"};

// One kill: the program ended at `point`, then a repair, the user's own things checked, and a
// removal; what is left differs from the start.
std::vector<std::string> Soak::kill_run(const KillPoint& point, std::vector<std::string>& failures) {
  const std::vector<std::string> install = {"install", "--endpoints", (scratch_ / "endpoints.json").utf8()};
  const std::vector<std::string> repair = {"repair", "--endpoints", (scratch_ / "endpoints.json").utf8()};
  if (point.in_removal && !(step(install, failures) && step(CONFIGURE, failures))) return {};

  platform::EnvironmentMap extra;
  const std::function<bool()> kill_when = trigger(point, extra);
  std::vector<std::string> args = point.in_removal ? std::vector<std::string>{"uninstall"} : install;
  if (!point.in_removal && point.where == KillPlace::settings_write) {
    if (!step(install, failures)) return {};
    args = CONFIGURE;
  }
  const RunEnd end = run_program(args, extra, kill_when);
  if (!end.reached) failures.push_back(point.name + ": the kill point was not reached");
  settle();
  if (step(repair, failures) && !point.in_removal && point.where == KillPlace::settings_write) {
    step(CONFIGURE, failures);
  }
  // The user's own things, right after the repair: the PATH entries and the settings members.
  const Snapshot now = take_snapshot(places());
  for (const std::string& line :
       snapshot_differences(items_starting(baseline_, "json:"), items_starting(now, "json:"))) {
    failures.push_back(point.name + ": the user's settings changed: " + line);
  }
  // Value names without regard to letter case, as Windows reads them (Wine's machine PATH is "PATH").
  for (const auto& [key, own] :
       {std::pair{"reg:hkcu\\environment|path", std::string(USER_PATH)},
        std::pair{"reg:hklm\\system\\currentcontrolset\\control\\session manager\\environment|path",
                  std::string(MACHINE_PATH_OWN_ENTRY)}}) {
    bool kept = false;
    for (const auto& [name, value] : now) {
      kept = kept || (core::ascii_lower(name) == key && value.find(own) != std::string::npos);
    }
    if (!kept) failures.push_back(point.name + ": the user's own PATH entries are gone from " + key);
  }
  step({"uninstall"}, failures);
  settle();
  return snapshot_differences(baseline_, take_snapshot(places()));
}

void print_result(const std::string& what, double seconds, const std::vector<std::string>& left) {
  std::printf("%s: %.1f s, left behind: %s\n", what.c_str(), seconds,
              left.empty() ? "none" : std::to_string(left.size()).c_str());
  for (const std::string& line : left) std::printf("  %s\n", line.c_str());
  std::fflush(stdout);
}

int Soak::run(int cycles, const std::vector<KillPoint>& kills) {
  const std::string endpoints = (scratch_ / "endpoints.json").utf8();
  int left_behind = 0;
  std::vector<std::string> failures;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    const auto start = Clock::now();
    step({"install", "--endpoints", endpoints}, failures);
    step(CONFIGURE, failures);
    step({"repair", "--endpoints", endpoints}, failures);
    step({"uninstall"}, failures);
    settle();
    const std::vector<std::string> left = snapshot_differences(baseline_, take_snapshot(places()));
    left_behind += left.empty() ? 0 : 1;
    print_result("cycle " + std::to_string(cycle), seconds_since(start), left);
  }
  for (const KillPoint& point : kills) {
    const auto start = Clock::now();
    const std::vector<std::string> left = kill_run(point, failures);
    left_behind += left.empty() ? 0 : 1;
    print_result("kill " + point.name, seconds_since(start), left);
  }
  for (const std::string& failure : failures) std::printf("failed: %s\n", failure.c_str());
  std::printf("cycles: %d, left behind: %d\n", cycles, left_behind);
  return left_behind == 0 && failures.empty() ? 0 : 1;
}

}  // namespace
}  // namespace orvelle::soak

int main(int argc, char** argv) {
  using namespace orvelle::soak;
  int cycles = 20;
  std::string kills = "all";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--kills" && i + 1 < argc) {
      kills = argv[++i];
    } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
      cycles = std::atoi(arg.c_str());
    } else {
      std::fprintf(stderr, "usage: orvelle_soak [CYCLES] [--kills all|none|POINT,...]\n");
      return 2;
    }
  }
  try {
    const std::vector<KillPoint> points = parse_kill_points(kills);
    Soak soak;
    soak.prepare();
    const int status = soak.run(cycles, points);
    soak.restore();
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 1;
  }
}
