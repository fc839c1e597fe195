// The --endpoints file a user or an administrator's script hands the program. What it accepts
// names only web addresses, and reads back the same when written out again.
#include <nlohmann/json.hpp>

#include "app/download/endpoints.h"
#include "fuzz_support.h"

namespace {

bool is_base_url(const std::string& url) {
  return (url.starts_with("http://") || url.starts_with("https://")) && !url.ends_with("/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  using fuzz::require;
  app::Endpoints endpoints;
  try {
    endpoints = app::load_endpoints_json(fuzz::as_text(data, size));
  } catch (const app::EndpointsError&) {
    return 0;
  }
  const nlohmann::ordered_json written = {{"node_mirror", endpoints.node_mirror},
                                          {"node_official", endpoints.node_official},
                                          {"github_api", endpoints.github_api},
                                          {"git_mirror", endpoints.git_mirror},
                                          {"github_downloads", endpoints.github_downloads}};
  for (const auto& [name, url] : written.items()) require(is_base_url(url.get<std::string>()), "not a base URL");
  nlohmann::ordered_json again = written;
  if (!endpoints.service.empty()) {
    require(is_base_url(endpoints.service), "the service is not a base URL");
    again["service"] = endpoints.service;
  }
  require(app::load_endpoints_json(again.dump()) == endpoints, "written endpoints read back otherwise");
  return 0;
}
