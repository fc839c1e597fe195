// The packaged-resources directory: where the program finds the files it carries (the banner,
// the icon, the service's key file). It is the running executable's own directory; tests point
// it at a folder of their own.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvelle::app {

std::filesystem::path packaged_resources_directory();

// `relative` uses "/" between its parts on every platform: "app/keys/public.json".
std::filesystem::path packaged_resource_path(std::string_view relative);

// An empty path restores the executable's directory.
void set_packaged_resources_directory_for_testing(const std::filesystem::path& directory);

}  // namespace orvelle::app
