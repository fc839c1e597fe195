// The places inside an installation or a removal where the soak ends the program.
#pragma once

#include <string>
#include <vector>

namespace orvelle::soak {

enum class KillPlace { download, msiexec, npm, path_write, settings_write };

struct KillPoint {
  std::string name;  // "install-npm", "removal-path-write", ...
  bool in_removal;
  KillPlace where;
};

// "all", "none", or names separated by commas. Throws std::invalid_argument naming an unknown one.
std::vector<KillPoint> parse_kill_points(const std::string& list);

}  // namespace orvelle::soak
