// Where the installer looks for release indexes and downloads. Every host is a base URL that a
// run may replace (a company's internal mirror, a test server on loopback); the defaults are the
// public hosts of app/constants.h. A base URL is "scheme://host[:port][/prefix]" without a
// trailing "/", so that a fixed path ("/dist/index.json") is simply appended to it.
#pragma once

#include <string>
#include <string_view>

#include "app/constants.h"
#include "core/error.h"
#include "core/file_path.h"

namespace orvelle::app {

struct Endpoints {
  std::string node_mirror = NODE_MIRROR_BASE_URL;
  std::string node_official = NODE_OFFICIAL_BASE_URL;
  std::string github_api = GITHUB_API_BASE_URL;
  std::string git_mirror = GIT_MIRROR_BASE_URL;
  std::string github_downloads = GITHUB_DOWNLOAD_BASE_URL;
  // The program's own web service; empty: the build's hosts (app/remote/service_endpoints.h).
  std::string service;

  bool operator==(const Endpoints&) const = default;
};

class EndpointsError : public core::Error {
 public:
  using core::Error::Error;
};

// Reads overrides from a JSON object whose members are named like the fields above; members
// left out keep their defaults. Each value must be an http:// or https:// URL; a trailing "/" is
// dropped. Anything else (text that is not JSON, another shape, an unknown member name, which is
// most likely a typing mistake) throws EndpointsError naming the problem.
Endpoints load_endpoints_json(std::string_view text);

// The same, from a file (the --endpoints option's); a file that cannot be read throws
// EndpointsError too.
Endpoints load_endpoints_file(const core::FilePath& file);

}  // namespace orvelle::app
