// The six rows of detection in display and check order, as the welcome page and the console
// show them: a key, a label, and the check that fills the row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/detect/check_result.h"

namespace orvelle::app {

struct CheckItem {
  std::string key;
  std::string label;
  std::function<CheckResult()> check;
};

// "node", "git", "claude", "path", "menu", "model".
const std::vector<CheckItem>& check_items();

// The PATH row: "已配置" when no directory is missing, else "缺少 {n} 个路径".
CheckResult check_path();
// The menu row: "已安装" or "未安装".
CheckResult check_menu();

}  // namespace orvelle::app
