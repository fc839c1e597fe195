#include "app/npm/claude_tarball_fetch.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "app/npm/claude_platform_package.h"
#include "app/npm/npm_integrity.h"
#include "app/npm/npm_registry_probe.h"
#include "core/path_text.h"
#include "platform/file_system.h"
#include "platform/http_client.h"

namespace orvelle::app {
namespace {

// Claude Code's full document runs to a few megabytes; a registry answering with far more is not
// one to take it from.
constexpr std::size_t MAX_PACKAGE_DOCUMENT_BYTES = 64 * 1024 * 1024;

// The registry's document of one package, in the abbreviated form npm itself asks for (the
// versions with their dist and dependencies, without the readme of each).
std::string package_document(const std::string& registry_url, const std::string& package,
                             const DownloadLimits& limits) {
  platform::HttpRequest request;
  request.url = npm_registry_probe_url(registry_url, package);
  request.headers = {{"Accept", "application/vnd.npm.install-v1+json; q=1.0, application/json; q=0.8"}};
  request.connect_timeout_ms = static_cast<int>(limits.connect.count());
  request.read_timeout_ms = static_cast<int>(limits.read.count());
  platform::HttpResponse response = platform::send_http_request(request);
  if (response.status() != 200) throw std::runtime_error("HTTP " + std::to_string(response.status()));
  return response.read_all(MAX_PACKAGE_DOCUMENT_BYTES);
}

std::optional<core::FilePath> fetch_one(WorkerReporter& r, const NpmTarball& tarball, const NpmRegistry& registry,
                                        const DownloadLimits& limits) {
  const std::string name = tarball_file_name(tarball);
  bool refused = false;
  const DownloadAccept intact = [&](const core::FilePath& file) {
    if (file_matches_integrity(file, tarball.integrity)) return true;
    r.log(name + " 与 " + registry.label + " 给出的完整性校验值不符，已删除。", LEVEL_WARN);
    refused = true;
    return false;
  };
  try {
    return download_to_temp(std::vector<std::string>{tarball.url}, name, r.log_callback(), {}, limits, intact);
  } catch (const std::exception& e) {
    if (!refused) r.log(std::string("下载失败: ") + e.what(), LEVEL_WARN);
    return std::nullopt;
  }
}

}  // namespace

std::string tarball_file_name(const NpmTarball& tarball) {
  std::string name = tarball.name;
  if (name.starts_with('@')) name.erase(0, 1);
  for (char& c : name) {
    if (c == '/') c = '-';
  }
  return name + "-" + tarball.version + ".tgz";
}

std::optional<FetchedTarballs> fetch_claude_tarballs(WorkerReporter& r, const std::vector<NpmRegistry>& registries,
                                                     std::string_view cpu, const DownloadLimits& limits) {
  for (const NpmRegistry& registry : registries) {
    std::optional<ClaudeTarballs> chosen;
    try {
      chosen = choose_claude_tarballs(package_document(registry.url, CLAUDE_NPM_PACKAGE, limits),
                                      package_document(registry.url, claude_platform_package(cpu), limits), cpu);
    } catch (const std::exception& e) {
      r.log("无法从 " + registry.label + " 读取 Claude Code 的包信息: " + e.what(), LEVEL_WARN);
      continue;
    }
    if (!chosen) {
      r.log(registry.label + " 上没有完整的 Claude Code 版本（缺少平台包），尝试下一个源。", LEVEL_WARN);
      continue;
    }
    if (!chosen->newest) {
      r.log(registry.label + " 尚无最新版本的平台包，改用完整的 " + chosen->wrapper.version + "。", LEVEL_WARN);
    }
    const std::optional<core::FilePath> wrapper = fetch_one(r, chosen->wrapper, registry, limits);
    const std::optional<core::FilePath> platform =
        wrapper ? fetch_one(r, chosen->platform, registry, limits) : std::nullopt;
    if (wrapper && platform) {
      r.log("已下载 Claude Code " + chosen->wrapper.version + " 的软件包（来自 " + registry.label + "）。", LEVEL_OK);
      return FetchedTarballs{*chosen, registry, *wrapper, *platform};
    }
    if (wrapper) platform::remove(*wrapper);
  }
  return std::nullopt;
}

}  // namespace orvelle::app
