// Whether the Node.js found is new enough for Claude Code. An older Node.js that our own MSI
// manages (under Program Files) is replaced by the Node.js step; one a version manager put
// elsewhere (nvm and the like) is left alone, since replacing it would fight the manager, and
// the user is told why Claude Code may not run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/detect/check_result.h"
#include "core/file_path.h"

namespace orvelle::app {

// What the Claude Code package declares (engines.node ">=18.0.0") while none is installed to
// ask.
inline constexpr const char* CLAUDE_NODE_MINIMUM = "18.0.0";

// The version an engines range starts from (">=18.0.0", ">= 18.17" give "18.0.0", "18.17"),
// or nothing for any other shape.
std::optional<std::string> engines_minimum(std::string_view range);

// The engines.node minimum of the Claude Code package in npm's global folder, else
// CLAUDE_NODE_MINIMUM.
std::string claude_node_minimum();

struct NodeJudgement {
  CheckResult row;
  // Why the row says what it says, for the Node.js step's log; nothing when Node.js is fine.
  std::optional<std::string> warning;
};

// `found` is check_node's plain answer for the program at `node_program`. Too old and inside
// `program_files`: not installed, so that repair replaces it. Too old elsewhere: installed,
// with the reason Claude Code may not run. Either way the row shows the version and the
// minimum.
NodeJudgement judge_node(const CheckResult& found, const core::FilePath& node_program, const std::string& minimum,
                         const core::FilePath& program_files);

}  // namespace orvelle::app
