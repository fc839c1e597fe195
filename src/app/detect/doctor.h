// `orvelle doctor`: what Claude Code needs on this PC, checked without changing anything, as
// the user will meet it in a new terminal (programs found through the registry's PATH, not
// ours). One row per check; each failed row says how to fix it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/detect/checks.h"
#include "app/settings/connection_test.h"
#include "platform/registry.h"

namespace orvelle::app {

struct DoctorRow {
  std::string label;
  bool passed = false;
  std::string detail;
  std::string fix;  // empty when passed
};

struct DoctorOptions {
  std::chrono::milliseconds program_time_limit = PROBE_TIME_LIMIT;
  std::chrono::milliseconds connection_time_limit = CONNECTION_TEST_TIME_LIMIT;
};

// In this order: Claude Code, Node.js, npm, 模型配置, 首次启动引导, 环境变量, Git Bash, 右键菜单,
// 连接测试 (tried only when a provider is saved), WebFetch, and 本账户的安装 where a deployment
// left this user's part for their sign-in.
std::vector<DoctorRow> run_doctor(platform::Registry& registry, const DoctorOptions& options = {});

}  // namespace orvelle::app
