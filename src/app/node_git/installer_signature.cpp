#include "app/node_git/installer_signature.h"

#include <algorithm>
#include <mutex>

#include "app/engine/worker_message.h"
#include "platform/file_system.h"

namespace orvelle::app {

namespace {

#ifdef ORVELLE_TESTING_HOOKS
std::mutex g_verifier_mutex;
InstallerVerifier g_verifier;  // empty: the real one
#endif

platform::AuthenticodeResult verify(const platform::ReadLockedFile& file) {
#ifdef ORVELLE_TESTING_HOOKS
  InstallerVerifier verifier;
  {
    std::lock_guard lock(g_verifier_mutex);
    verifier = g_verifier;
  }
  if (verifier) return verifier(file);
#endif
  return platform::verify_authenticode(file);
}

void refuse(WorkerReporter& r, StepId step, const core::FilePath& installer, const std::string& why) {
  r.log("无法验证安装程序的数字签名，已删除下载的文件 (" + why + ")。", LEVEL_ERROR);
  r.step_status(step, STATUS_ERROR);
  r.detail(step, SIGNATURE_REFUSED_DETAIL);
  platform::remove(installer);
}

}  // namespace

#ifdef ORVELLE_TESTING_HOOKS
void set_installer_verifier_for_testing(InstallerVerifier verifier) {
  std::lock_guard lock(g_verifier_mutex);
  g_verifier = std::move(verifier);
}
#endif

std::optional<platform::ReadLockedFile> lock_verified_installer(WorkerReporter& r, StepId step,
                                                                const core::FilePath& installer,
                                                                const std::vector<std::string>& publishers) {
  std::optional<platform::ReadLockedFile> file;
  try {
    file.emplace(installer);
  } catch (const platform::FileLockError& e) {
    refuse(r, step, installer, e.what());
    return std::nullopt;
  }

  const platform::AuthenticodeResult result = verify(*file);
  r.log("安装程序签名者: " + (result.signer.empty() ? std::string("(无)") : result.signer), LEVEL_INFO);
  std::string why;
  if (!result.trusted) {
    why = result.error.empty() ? "untrusted signature" : result.error;
  } else if (std::find(publishers.begin(), publishers.end(), result.signer) == publishers.end()) {
    why = "unexpected publisher \"" + result.signer + "\"";
  }
  if (!why.empty()) {
    file->close();  // our own lock would keep the file from being deleted
    refuse(r, step, installer, why);
    return std::nullopt;
  }
  return file;
}

}  // namespace orvelle::app
