#include "app/npm/npm_leftovers.h"

#include <algorithm>
#include <string>

#include "app/npm/npm_global_prefix.h"
#include "core/path_text.h"
#include "platform/file_system.h"

namespace orvelle::app {
namespace {

// npm names the folder it moves a package through after the package, with a dot in front and
// a dash and eight hexadecimal digits behind.
constexpr std::string_view STAGING_START = ".claude-code-";

}  // namespace

std::vector<core::FilePath> npm_install_leftovers(const core::FilePath& prefix) {
  std::vector<core::FilePath> leftovers;
  const core::FilePath scope = prefix / "node_modules" / "@anthropic-ai";
  for (const core::FilePath& entry : platform::directory_entries(scope)) {
    const std::string name = entry.filename().utf8();
    if (name == "claude-code" || name.starts_with(STAGING_START)) leftovers.push_back(entry);
  }
  std::sort(leftovers.begin(), leftovers.end(),
            [](const core::FilePath& a, const core::FilePath& b) { return a.utf8() < b.utf8(); });
  return leftovers;
}

void clear_npm_install_leftovers(WorkerReporter& r) {
  for (const core::FilePath& prefix : npm_global_prefixes()) {
    for (const core::FilePath& leftover : npm_install_leftovers(prefix)) {
      r.log("清除中断的 npm 安装留下的文件夹: " + core::path_to_utf8(leftover), LEVEL_INFO);
      platform::remove_all(leftover);
    }
  }
}

}  // namespace orvelle::app
