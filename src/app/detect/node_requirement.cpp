#include "app/detect/node_requirement.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "app/npm/claude_program.h"
#include "app/npm/npm_global_prefix.h"
#include "core/letter_case.h"
#include "core/path_text.h"
#include "core/utf.h"
#include "core/version_number.h"
#include "core/version_text.h"
#include "platform/file_open.h"

namespace orvelle::app {
namespace {

std::optional<std::string> declared_minimum(const core::FilePath& package_dir) {
  const std::optional<std::string> bytes = platform::read_file(package_dir / "package.json");
  if (!bytes) return std::nullopt;
  try {
    const auto json = nlohmann::json::parse(*bytes);
    const auto engines = json.find("engines");
    if (engines == json.end() || !engines->is_object()) return std::nullopt;
    const auto node = engines->find("node");
    if (node == engines->end() || !node->is_string()) return std::nullopt;
    return engines_minimum(node->get<std::string>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool inside(const core::FilePath& file, const core::FilePath& folder) {
  const std::string dir = core::fold_letter_case(core::path_to_utf8(folder));
  const std::string path = core::fold_letter_case(core::path_to_utf8(file));
  if (dir.empty() || path.size() <= dir.size() || !path.starts_with(dir)) return false;
  const char next = path[dir.size()];
  return next == '\\' || next == '/' || dir.back() == '\\' || dir.back() == '/';
}

}  // namespace

std::optional<std::string> engines_minimum(std::string_view range) {
  std::string text = core::trim_unicode(range);
  if (!text.starts_with(">=")) return std::nullopt;
  text = core::trim_unicode(text.substr(2));
  if (text.starts_with("v")) text.erase(0, 1);
  size_t end = 0;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
  if (end == 0 || end != text.size() || text.front() == '.' || text.back() == '.') return std::nullopt;
  return text;
}

std::string claude_node_minimum() {
  for (const core::FilePath& prefix : npm_global_prefixes()) {
    if (auto minimum = declared_minimum(claude_package_dir_in(prefix))) return *minimum;
  }
  return CLAUDE_NODE_MINIMUM;
}

NodeJudgement judge_node(const CheckResult& found, const core::FilePath& node_program, const std::string& minimum,
                         const core::FilePath& program_files) {
  if (!found.installed) return {found, std::nullopt};
  const std::optional<std::string> version = core::first_three_part_version(found.detail);
  if (!version || core::VersionNumber::parse(*version) >= core::VersionNumber::parse(minimum)) {
    return {found, std::nullopt};
  }
  const std::string shown = found.detail + "（低于 v" + minimum + "）";
  const std::string too_old = "Node.js " + found.detail + " 低于 Claude Code 要求的 v" + minimum;
  if (inside(node_program, program_files)) {
    return {{false, shown}, too_old + "，将安装新版本替换它。"};
  }
  return {{true, shown},
          too_old + "，但它位于 " + core::path_to_utf8(node_program.parent_path()) +
              "（不在 Program Files 中，通常由 nvm 等版本管理器管理），安装程序不会替换它，Claude Code 可能无法运行。"
              "请用版本管理器切换到 Node.js v" +
              minimum + " 或更高版本。"};
}

}  // namespace orvelle::app
