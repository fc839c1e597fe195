// The first two installation steps: Node.js from its x64 MSI and Git for Windows from its
// 64-bit setup program, both silent. Each step skips everything when its component is already
// present, asks app/node_git/releases.h for the newest release (falling back to a fixed one), downloads
// it through app/download/downloader.h, checks the installer's signature (app/node_git/installer_signature.h),
// runs it, and detects the component again to report the version now in place.
//
// Records, in order: "step" running; for Node.js older than Claude Code's minimum a warning
// saying so (node_requirement.h: replaced, or left to its version manager); then either the present line, "step" ok and
// the detail; or the resolved (or fallback) line, the "{ver} 下载中..." detail when the file name gives a version, the
// downloading line, the downloader's own lines and progress, the signer line, the installing line, and finally the
// finished line, "step" ok and the detail display_ver — or at the first failure its error line, "step" error and a
// detail that says why in words a user understands (it replaces the "下载中..." detail on the failed row). The Node.js
// MSI's msiexec may add its own lines after the installing line (msiexec_run.h): the restart line when it ends with
// 3010 (installed all the same), the waiting lines while another installation runs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/detect/check_result.h"
#include "app/download/downloader.h"
#include "app/download/endpoints.h"
#include "app/engine/worker_reporter.h"
#include "app/node_git/installer_signature.h"
#include "app/node_git/msiexec_run.h"
#include "app/node_git/releases.h"

namespace orvelle::app {

// Fixed releases, installed only when the newest one cannot be named; at or above the floors of
// releases.h, and moved to current ones with each release of ours.
inline constexpr const char* NODE_VERSION = "24.21.0";
inline constexpr const char* NODE_FILENAME = "node-v24.21.0-x64.msi";
inline constexpr const char* GIT_VERSION = "2.55.0.5";
inline constexpr const char* GIT_FILENAME = "Git-2.55.0.5-64-bit.exe";

// The fixed releases' download URLs, China mirror first, official source second, on the given
// hosts. NODE_DOWNLOAD_URLS and GIT_DOWNLOAD_URLS are these on the default hosts.
std::vector<std::string> node_download_urls(const Endpoints& endpoints);
std::vector<std::string> git_download_urls(const Endpoints& endpoints,
                                           const std::string& github_downloads = GITHUB_DOWNLOAD_BASE_URL);
extern const std::vector<std::string> NODE_DOWNLOAD_URLS;
extern const std::vector<std::string> GIT_DOWNLOAD_URLS;

// A file name in use gives its version when it starts with this prefix followed by digits and
// dots ("node-v24.21.0-x64.msi", "Git-2.55.0.5-64-bit.exe"); the version is "v" and those.
inline constexpr const char* NODE_FILE_PREFIX = "node-v";
inline constexpr const char* GIT_FILE_PREFIX = "Git-";

// The version a file name gives ("v20.11.0"), or "" when it does not start as expected.
std::string node_version_from_filename(const std::string& filename);
std::string git_version_from_filename(const std::string& filename);

#ifdef ORVELLE_TESTING_HOOKS
// What the real checks would learn of a genuine installer with this file's name: the Node.js MSI
// for a ".msi", else the Git setup program, at the version the name gives.
InstallerEvidence genuine_installer_named_for_testing(const platform::ReadLockedFile& file);

// With ORVELLE_TEST_TRUST_INSTALLERS=1, the unsigned installers that test servers hand out count
// as genuine (genuine_installer_named_for_testing); otherwise nothing changes.
void trust_test_installers_when_asked();
#endif

// The failure details. A download whose last source could not be reached at all says so; any
// other download failure (an HTTP error status, a short body, a file that cannot be written)
// points at the log, which has the source's own text.
inline constexpr const char* NO_DOWNLOAD_SOURCE_DETAIL = "无法连接下载源，请检查网络";
inline constexpr const char* DOWNLOAD_FAILED_DETAIL = "下载失败，详见日志";
// "安装程序出错 (退出码 {code})"
std::string installer_failed_detail(int exit_code);

// What the finished line and the detail show after an installation: the detection's detail
// when the component is now found, else the version from the file name, else "Installed".
std::string display_ver(const CheckResult& after, const std::string& file_version);

// What tests shorten or redirect; the defaults are those of a real run.
struct InstallStepOptions {
  DownloadLimits download_limits{};
  std::chrono::milliseconds release_timeout = REQUEST_TIMEOUT;
  std::string github_downloads = GITHUB_DOWNLOAD_BASE_URL;
  MsiexecRetry msiexec_retry{};
};

// True when the component is present at the end. An installer that cannot be started at all
// throws platform::ProcessStartError, which ends the worker's operation.
bool install_node(WorkerReporter& r, const Endpoints& endpoints = {}, const InstallStepOptions& options = {});
bool install_git(WorkerReporter& r, const Endpoints& endpoints = {}, const InstallStepOptions& options = {});

}  // namespace orvelle::app
