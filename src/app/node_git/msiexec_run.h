// Running msiexec for the Node.js installation and removal, with the two exit codes that are not
// plain failures: 3010 (done, but Windows wants a restart before the change is whole) and 1618
// (another installation holds Windows Installer; it will be free once that one ends).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/engine/worker_reporter.h"
#include "platform/process.h"
#include "platform/system_folders.h"

namespace orvelle::app {

inline constexpr int MSIEXEC_RESTART_REQUIRED = 3010;
inline constexpr int MSIEXEC_ANOTHER_INSTALLATION = 1618;

// How long another installation is waited out: `attempts` further tries, `wait` apart. The
// defaults allow a Windows Update run ten minutes.
struct MsiexecRetry {
  std::chrono::milliseconds wait{std::chrono::seconds(20)};
  int attempts = 30;
};

// Runs msiexec with `args` (args[0] is "msiexec") and waits for it without a time limit. While it
// ends with 1618, logs "另一个安装程序正在运行 (msiexec 退出码 1618)，稍后重试 ({i}/{n})..." at
// "warn", waits and runs it again; after the last try, logs "另一个安装程序仍在运行 (msiexec 退出码
// 1618)，已重试 {n} 次，请等它结束后再试。" at "error" and returns that result. A result that is
// not ok() (msiexec could not be started) comes back at once.
// System32's msiexec.exe, the one program that installs and removes MSI packages.
inline std::string msiexec_program() { return platform::system_program({"msiexec.exe"}).utf8(); }

platform::RunResult run_msiexec(const std::vector<std::string>& args, WorkerReporter& r,
                                const MsiexecRetry& retry = {});

// True for 0 and for 3010; for 3010 also logs MSIEXEC_RESTART_TEXT at "warn".
bool msiexec_succeeded(const platform::RunResult& result, WorkerReporter& r);

inline constexpr const char* MSIEXEC_RESTART_TEXT =
    "Windows 要求重启电脑才能完成此更改 (msiexec 退出码 3010)，请稍后重新启动电脑。";

}  // namespace orvelle::app
