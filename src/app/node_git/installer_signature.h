// No downloaded installer runs unchecked: before the Node.js MSI or the Git setup program is
// started, its Authenticode signature must chain to a trusted root and name one of the
// publishers we expect for that component. The file stays locked (read sharing only) from the
// check until the installer has ended, so it cannot be swapped in between.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/worker_reporter.h"
#include "core/file_path.h"
#include "platform/authenticode.h"

namespace orvelle::app {

// The subject names of the certificates that sign each component's installer. The Node.js
// foundation signed as "Node.js Foundation" before it became part of the OpenJS Foundation.
inline const std::vector<std::string> NODE_MSI_PUBLISHERS = {"OpenJS Foundation", "Node.js Foundation"};
// Git for Windows is signed with its maintainer's own code-signing certificate.
inline const std::vector<std::string> GIT_SETUP_PUBLISHERS = {"Johannes Schindelin"};

using InstallerVerifier = std::function<platform::AuthenticodeResult(const platform::ReadLockedFile&)>;

#ifdef ORVELLE_TESTING_HOOKS
// Replaces the verifier (platform::verify_authenticode) for every installer step until called
// again with an empty function. Tests only: test builds cannot sign their fixtures.
void set_installer_verifier_for_testing(InstallerVerifier verifier);
#endif

// The failed row's detail when an installer is refused.
inline constexpr const char* SIGNATURE_REFUSED_DETAIL = "安装包签名校验未通过";

// Locks `installer`, verifies it and logs its signer (either way). Trusted and by one of
// `publishers`: returns the lock, to be held until the installer has ended. Otherwise: logs
// why at "error", sends status "error" and the detail SIGNATURE_REFUSED_DETAIL for `step`,
// deletes the file and returns nothing.
std::optional<platform::ReadLockedFile> lock_verified_installer(WorkerReporter& r, StepId step,
                                                                const core::FilePath& installer,
                                                                const std::vector<std::string>& publishers);

}  // namespace orvelle::app
