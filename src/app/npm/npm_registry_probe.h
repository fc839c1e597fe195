// Whether an npm registry answers for a package, asked before npm is pointed at it: npm itself
// would spend minutes on retries against a registry that is down or blocked.
#pragma once

#include <chrono>
#include <string>

namespace orvelle::app {

// The registry URL without its trailing "/"s, then "/", then the package name as it is (an
// npm scope's "@" and "/" stay unescaped, as registries expect them).
std::string npm_registry_probe_url(const std::string& registry_url, const std::string& package);

// True when a GET of the package's metadata gets status 200 (after redirects) within the time
// limit, which bounds connecting and the wait for the answer each. Never throws; sends no
// records; the body is not read.
bool check_npm_registry(const std::string& registry_url, const std::string& package,
                        std::chrono::milliseconds time_limit = std::chrono::seconds(10));

}  // namespace orvelle::app
