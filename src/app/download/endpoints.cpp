#include "app/download/endpoints.h"

#include <string>

#include <nlohmann/json.hpp>

#include "core/path_text.h"
#include "platform/file_open.h"

namespace orvelle::app {
namespace {

std::string* field_named(Endpoints& endpoints, const std::string& name) {
  if (name == "node_mirror") return &endpoints.node_mirror;
  if (name == "node_official") return &endpoints.node_official;
  if (name == "github_api") return &endpoints.github_api;
  if (name == "git_mirror") return &endpoints.git_mirror;
  if (name == "github_downloads") return &endpoints.github_downloads;
  if (name == "service") return &endpoints.service;
  return nullptr;
}

bool is_web_address(std::string_view url) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
  }
  return false;
}

}  // namespace

Endpoints load_endpoints_json(std::string_view text) {
  nlohmann::ordered_json document;
  try {
    document = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw EndpointsError(std::string("endpoints: not valid JSON: ") + e.what());
  }
  if (!document.is_object()) throw EndpointsError("endpoints: expected a JSON object");

  Endpoints endpoints;
  for (const auto& [name, value] : document.items()) {
    std::string* field = field_named(endpoints, name);
    if (field == nullptr) throw EndpointsError("endpoints: unknown member \"" + name + "\"");
    std::string url = value.is_string() ? value.get<std::string>() : std::string();
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (!is_web_address(url)) {
      throw EndpointsError("endpoints: \"" + name + "\" must be an http:// or https:// URL");
    }
    *field = url;
  }
  return endpoints;
}

Endpoints load_endpoints_file(const core::FilePath& file) {
  const auto text = platform::read_file(file);
  if (!text) throw EndpointsError("cannot read the endpoints file " + core::path_to_utf8(file));
  return load_endpoints_json(*text);
}

}  // namespace orvelle::app
