// Every download host of the Node.js and Git steps on one loopback server, each under a folder
// of its own, and step options with limits short enough for tests.
#pragma once

#include "app/download/endpoints.h"
#include "app/node_git/node_git_steps.h"
#include "kit/loopback_server.h"

namespace orvelle::test_kit {

// node_mirror /cn, node_official /org, github_api /api, git_mirror /tuna, github_downloads /gh.
app::Endpoints loopback_download_endpoints(const LoopbackServer& server);

// 5 s download and release limits, GitHub's downloads at /gh.
app::InstallStepOptions short_install_options(const LoopbackServer& server);

}  // namespace orvelle::test_kit
