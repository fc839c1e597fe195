// The answer of one detection check: whether the thing is there, and the text the welcome
// page shows for it unchanged (a version, a provider name, or one of the fixed texts below).
#pragma once

#include <string>

namespace orvelle::app {

inline constexpr const char* CHECK_NOT_FOUND = "未找到";
inline constexpr const char* CHECK_INSTALLED = "已安装";
inline constexpr const char* CHECK_CONFIGURED = "已配置";
inline constexpr const char* CHECK_NOT_CONFIGURED = "未配置";
// Present but not working: Claude Code's package without a program that runs.
inline constexpr const char* CHECK_CANNOT_RUN = "无法运行";

struct CheckResult {
  bool installed = false;
  std::string detail;

  friend bool operator==(const CheckResult&, const CheckResult&) = default;
};

}  // namespace orvelle::app
