#include "kit/loopback_download_hosts.h"

#include <chrono>

namespace orvelle::test_kit {

using namespace std::chrono_literals;

app::Endpoints loopback_download_endpoints(const LoopbackServer& server) {
  app::Endpoints e;
  e.node_mirror = server.url("/cn");
  e.node_official = server.url("/org");
  e.github_api = server.url("/api");
  e.git_mirror = server.url("/tuna");
  e.github_downloads = server.url("/gh");
  return e;
}

app::InstallStepOptions short_install_options(const LoopbackServer& server) {
  app::InstallStepOptions o;
  o.download_limits = {5s, 5s};
  o.release_timeout = 5s;
  o.github_downloads = server.url("/gh");
  return o;
}

}  // namespace orvelle::test_kit
