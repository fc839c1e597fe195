// What a killed `npm install -g @anthropic-ai/claude-code` leaves in a global prefix: the
// package folder half written (its package.json among the first files, so it looks installed,
// and the platform package's program cut short inside it), and the hidden folders npm moves a
// package through while it replaces one (node_modules/@anthropic-ai/.claude-code-XXXXXXXX), on
// which the next attempt fails with ENOTEMPTY. Downloads cut short in npm's cache are npm's
// own to clear and do no harm.
#pragma once

#include <vector>

#include "app/engine/worker_reporter.h"
#include "core/file_path.h"

namespace orvelle::app {

// The leftovers in one global prefix, sorted by name.
std::vector<core::FilePath> npm_install_leftovers(const core::FilePath& prefix);

// Removes the leftovers of every global prefix (npm_global_prefixes()), logging
// "清除中断的 npm 安装留下的文件夹: {path}" (info) for each. Only for use after an attempt
// this step ended itself: the package folder is then known to be incomplete.
void clear_npm_install_leftovers(WorkerReporter& r);

}  // namespace orvelle::app
