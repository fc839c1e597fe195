// The sixth detection row: whether a model provider is configured for Claude Code.
#pragma once

#include "app/detect/check_result.h"

namespace orvelle::app {

// (true, the stored provider name, or "已配置" when none is stored) when the settings hold a
// non-blank key; (false, "未配置") otherwise. Failures of the settings module reach the caller.
CheckResult check_model_config();

}  // namespace orvelle::app
