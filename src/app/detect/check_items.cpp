#include "app/detect/check_items.h"

#include "app/detect/checks.h"
#include "app/detect/model_config_check.h"

namespace orvelle::app {

CheckResult check_path() {
  const auto missing = check_path_entries();
  if (missing.empty()) return {true, CHECK_CONFIGURED};
  return {false, "缺少 " + std::to_string(missing.size()) + " 个路径"};
}

CheckResult check_menu() {
  if (check_context_menu()) return {true, CHECK_INSTALLED};
  return {false, "未安装"};
}

const std::vector<CheckItem>& check_items() {
  static const std::vector<CheckItem> items = {
      {"node", "Node.js", [] { return check_node(); }},
      {"git", "Git", [] { return check_git(); }},
      {"claude", "Claude Code", [] { return check_claude_code(); }},
      {"path", "系统环境变量", [] { return check_path(); }},
      {"menu", "右键菜单", [] { return check_menu(); }},
      {"model", "模型配置", [] { return check_model_config(); }},
  };
  return items;
}

}  // namespace orvelle::app
