#include "app/node_git/node_git_steps.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/detect/checks.h"
#include "app/detect/machine_support.h"
#include "app/engine/worker_message.h"
#include "app/node_git/git_mirror_listing.h"
#include "app/node_git/installer_signature.h"
#include "app/node_git/msiexec_run.h"
#include "core/file_path.h"
#include "core/path_text.h"
#include "core/version_text.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/http_client.h"
#include "platform/process.h"

namespace orvelle::app {

namespace {

// The values and texts in which the two steps differ.
struct Component {
  StepId step;
  std::function<CheckResult()> detect;
  std::function<ReleaseDownload()> newest;
  ReleaseDownload fallback;
  std::function<std::string(const std::string&)> file_version;
  std::function<std::vector<std::string>(const std::string&)> installer_command;
  const SignerPolicy& signer;
  std::function<std::string(const std::string&)> present;
  std::function<std::string(const std::string&)> resolved;
  std::function<std::string(const std::string&)> fallback_used;  // given the failure's text
  std::function<std::string(const std::string&)> downloading;
  std::string installing;
  std::function<std::string(int)> install_failed;
  std::function<std::string(const std::string&)> finished;
  // The installer is msiexec: 3010 counts as installed, 1618 is waited out.
  bool msi = false;
  // Logs why the first detection said what it did, when there is more to say than the row.
  std::function<void(WorkerReporter&)> explain{};
};

// A failed row must say why in place of the "下载中..." it showed while the step ran.
void fail_step(WorkerReporter& r, StepId step, const std::string& reason) {
  r.step_status(step, STATUS_ERROR);
  r.detail(step, reason);
}

platform::RunResult run_installer(const Component& c, const std::vector<std::string>& command, WorkerReporter& r,
                                  const MsiexecRetry& retry) {
  return c.msi ? run_msiexec(command, r, retry) : platform::run_and_wait(command);
}

bool install_component(WorkerReporter& r, const Component& c, const InstallStepOptions& options) {
  r.step_status(c.step, STATUS_RUNNING);

  const CheckResult present = c.detect();
  if (c.explain) c.explain(r);
  if (present.installed) {
    r.log(c.present(present.detail), LEVEL_OK);
    r.step_status(c.step, STATUS_OK);
    r.detail(c.step, present.detail);
    return true;
  }

  ReleaseDownload release = c.fallback;
  try {
    release = c.newest();
    r.log(c.resolved(release.filename), LEVEL_INFO);
  } catch (const std::exception& e) {
    r.log(c.fallback_used(e.what()), LEVEL_WARN);
  }

  const std::string file_version = c.file_version(release.filename);
  if (!file_version.empty()) r.detail(c.step, file_version + " 下载中...");

  r.log(c.downloading(release.filename), LEVEL_INFO);
  // Each source's file is checked as it arrives, so that a refused one makes way for the next
  // source; the lock on the one taken is held until its installer has ended.
  const std::string version = file_version.starts_with('v') ? file_version.substr(1) : file_version;
  std::optional<platform::ReadLockedFile> lock;
  bool refused = false;
  const DownloadAccept verified = [&](const core::FilePath& file) {
    std::optional<platform::ReadLockedFile> taken = lock_verified_installer(r, file, c.signer, version);
    if (!taken) {
      refused = true;
      return false;
    }
    lock.emplace(std::move(*taken));
    return true;
  };
  core::FilePath installer;
  try {
    installer = download_to_temp(release.urls, release.filename, r.log_callback(), r.progress_callback(c.step),
                                 options.download_limits, verified);
  } catch (const platform::HttpError& e) {
    // The last source could not be reached or went quiet: the machine most likely has no way out.
    r.log(std::string("下载失败: ") + e.what(), LEVEL_ERROR);
    fail_step(r, c.step, refused ? SIGNATURE_REFUSED_DETAIL : NO_DOWNLOAD_SOURCE_DETAIL);
    return false;
  } catch (const DownloadRefused&) {
    fail_step(r, c.step, SIGNATURE_REFUSED_DETAIL);
    return false;
  } catch (const std::exception& e) {
    r.log(std::string("下载失败: ") + e.what(), LEVEL_ERROR);
    fail_step(r, c.step, refused ? SIGNATURE_REFUSED_DETAIL : DOWNLOAD_FAILED_DETAIL);
    return false;
  }

  r.log(c.installing, LEVEL_INFO);
  // No time limit: a slow machine may take many minutes, and an installer killed halfway would
  // leave a broken installation behind.
  const platform::RunResult run =
      run_installer(c, c.installer_command(core::path_to_utf8(installer)), r, options.msiexec_retry);
  lock.reset();  // the installer has ended; the file may be touched again
  // The installer has done its work (an MSI keeps its own copy): nothing of ours stays in TEMP.
  platform::remove(installer);
  if (run.outcome != platform::RunOutcome::ok) throw platform::ProcessStartError(run.outcome, run.error);
  if (c.msi ? !msiexec_succeeded(run, r) : run.exit_code != 0) {
    r.log(c.install_failed(run.exit_code), LEVEL_ERROR);
    fail_step(r, c.step, installer_failed_detail(run.exit_code));
    return false;
  }

  const std::string shown = display_ver(c.detect(), file_version);
  r.log(c.finished(shown), LEVEL_OK);
  r.step_status(c.step, STATUS_OK);
  r.detail(c.step, shown);
  return true;
}

}  // namespace

std::vector<std::string> node_download_urls(const Endpoints& endpoints) {
  const std::string tail = std::string("/v") + NODE_VERSION + "/" + NODE_FILENAME;
  return {endpoints.node_mirror + "/mirrors/node" + tail, endpoints.node_official + "/dist" + tail};
}

std::vector<std::string> git_download_urls(const Endpoints& endpoints, const std::string& github_downloads) {
  return {endpoints.git_mirror + "/github-release/git-for-windows/git/LatestRelease/" + GIT_FILENAME,
          github_downloads + "/git-for-windows/git/releases/download/" + git_release_tag(GIT_FILENAME) + "/" +
              GIT_FILENAME};
}

const std::vector<std::string> NODE_DOWNLOAD_URLS = node_download_urls(Endpoints{});
const std::vector<std::string> GIT_DOWNLOAD_URLS = git_download_urls(Endpoints{});

std::string node_version_from_filename(const std::string& filename) {
  const auto digits = core::dotted_digits_after(filename, NODE_FILE_PREFIX);
  return digits ? "v" + *digits : "";
}

std::string git_version_from_filename(const std::string& filename) {
  const auto digits = core::dotted_digits_after(filename, GIT_FILE_PREFIX);
  return digits ? "v" + *digits : "";
}

#ifdef ORVELLE_TESTING_HOOKS
InstallerEvidence genuine_installer_named_for_testing(const platform::ReadLockedFile& file) {
  const std::string name = file.path().filename().utf8();
  const bool msi = file.path().extension() == ".msi";
  const std::string version = msi ? node_version_from_filename(name) : git_version_from_filename(name);
  return genuine_installer_for_testing(msi ? NODE_MSI_SIGNER : GIT_SETUP_SIGNER,
                                       version.empty() ? "" : version.substr(1));
}

void trust_test_installers_when_asked() {
  if (platform::get_env("ORVELLE_TEST_TRUST_INSTALLERS") == "1") {
    set_installer_verifier_for_testing(genuine_installer_named_for_testing);
  }
}
#endif

std::string installer_failed_detail(int exit_code) { return "安装程序出错 (退出码 " + std::to_string(exit_code) + ")"; }

std::string display_ver(const CheckResult& after, const std::string& file_version) {
  if (after.installed) return after.detail;
  if (!file_version.empty()) return file_version;
  return "Installed";
}

namespace {

// The builds this PC takes. The fixed releases stay x64 everywhere: they run emulated on an
// ARM64 PC, and older releases have no ARM64 installer to fall back on.
WindowsBuild this_windows_build() {
  return takes_arm64_builds(platform::describe_machine()) ? WindowsBuild::arm64 : WindowsBuild::x64;
}

}  // namespace

bool install_node(WorkerReporter& r, const Endpoints& endpoints, const InstallStepOptions& options) {
  auto warning = std::make_shared<std::optional<std::string>>();
  const Component node{
      .step = STEP_NODE,
      .detect =
          [warning] {
            NodeJudgement judged = judged_node();
            *warning = judged.warning;
            return judged.row;
          },
      .newest = [&] { return latest_node_lts_msi(endpoints, options.release_timeout, this_windows_build()); },
      .fallback = {NODE_FILENAME, node_download_urls(endpoints)},
      .file_version = node_version_from_filename,
      .installer_command =
          [](const std::string& file) {
            return std::vector<std::string>{msiexec_program(), "/i", file, "/qn", "/norestart"};
          },
      .signer = NODE_MSI_SIGNER,
      .present = [](const std::string& ver) { return "Node.js 已安装: " + ver; },
      .resolved = [](const std::string& name) { return "已解析最新 Node.js LTS: " + name; },
      .fallback_used =
          [](const std::string& exc) {
            return "无法解析最新 Node.js LTS (" + exc + ")，使用备用版本 " + NODE_FILENAME + "。";
          },
      .downloading = [](const std::string& name) { return "正在下载 Node.js " + name + "..."; },
      .installing = "正在安装 Node.js（可能需要一分钟）...",
      .install_failed = [](int code) { return "Node.js 安装失败 (退出码 " + std::to_string(code) + ")。"; },
      .finished = [](const std::string& ver) { return "Node.js 安装完成: " + ver; },
      .msi = true,
      .explain =
          [warning](WorkerReporter& reporter) {
            if (*warning) reporter.log(**warning, LEVEL_WARN);
          },
  };
  return install_component(r, node, options);
}

bool install_git(WorkerReporter& r, const Endpoints& endpoints, const InstallStepOptions& options) {
  const Component git{
      .step = STEP_GIT,
      .detect = check_git,
      .newest = [&] { return latest_git_installer(endpoints, options.release_timeout, this_windows_build()); },
      .fallback = {GIT_FILENAME, git_download_urls(endpoints, options.github_downloads)},
      .file_version = git_version_from_filename,
      .installer_command =
          [](const std::string& file) {
            return std::vector<std::string>{file, "/VERYSILENT", "/NORESTART", "/NOCANCEL", "/SP-"};
          },
      .signer = GIT_SETUP_SIGNER,
      .present = [](const std::string& ver) { return "Git 已安装: " + ver; },
      .resolved = [](const std::string& name) { return "已解析最新 Git for Windows: " + name; },
      .fallback_used =
          [](const std::string& exc) {
            return "无法解析最新 Git 版本 (" + exc + ")，使用备用版本 " + GIT_FILENAME + "。";
          },
      .downloading = [](const std::string& name) { return "正在下载 " + name + "..."; },
      .installing = "正在安装 Git（可能需要一分钟）...",
      .install_failed = [](int code) { return "Git 安装失败 (退出码 " + std::to_string(code) + ")。"; },
      .finished = [](const std::string& ver) { return "Git 安装完成: " + ver; },
  };
  return install_component(r, git, options);
}

}  // namespace orvelle::app
