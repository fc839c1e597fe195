// Fetching Claude Code's two tarballs (claude_tarballs.h) ourselves, before anything is
// installed, so that npm can install them from local files: from the first registry, in the
// given order, whose package documents name a complete version, each tarball through the
// downloader into installer_download_folder() and checked against its integrity.
//
// Records (log lines only):
//   "无法从 {label} 读取 Claude Code 的包信息: {why}" (warn) when a document cannot be had;
//   "{label} 上没有完整的 Claude Code 版本（缺少平台包），尝试下一个源。" (warn);
//   "{label} 尚无最新版本的平台包，改用完整的 {version}。" (warn) when an older version is taken;
//   "{file} 与 {label} 给出的完整性校验值不符，已删除。" (warn) for a tarball refused;
//   the downloader's own lines; and last "已下载 Claude Code {version} 的软件包（来自 {label}）。" (ok).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/download/downloader.h"
#include "app/engine/worker_reporter.h"
#include "app/npm/claude_code_step.h"
#include "app/npm/claude_tarballs.h"
#include "core/file_path.h"

namespace orvelle::app {

struct FetchedTarballs {
  ClaudeTarballs chosen;
  NpmRegistry registry;
  core::FilePath wrapper_file;
  core::FilePath platform_file;
};

// The two files and where they came from; nothing when no registry gave both whole and intact
// (nothing of them is left in the download folder then).
std::optional<FetchedTarballs> fetch_claude_tarballs(WorkerReporter& r, const std::vector<NpmRegistry>& registries,
                                                     std::string_view cpu, const DownloadLimits& limits = {});

// "anthropic-ai-claude-code-2.0.14.tgz": the file name a tarball is kept under.
std::string tarball_file_name(const NpmTarball& tarball);

}  // namespace orvelle::app
