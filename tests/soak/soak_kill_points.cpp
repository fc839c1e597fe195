#include "soak/soak_kill_points.h"

#include <stdexcept>

namespace orvelle::soak {
namespace {

// A download only an installation has; the settings are written by the provider setup that
// follows an installation, and by the removal of the provider's settings.
const std::vector<KillPoint>& every_point() {
  static const std::vector<KillPoint> points = {
      {"install-download", false, KillPlace::download},
      {"install-msiexec", false, KillPlace::msiexec},
      {"install-npm", false, KillPlace::npm},
      {"install-path-write", false, KillPlace::path_write},
      {"install-settings-write", false, KillPlace::settings_write},
      {"removal-msiexec", true, KillPlace::msiexec},
      {"removal-npm", true, KillPlace::npm},
      {"removal-path-write", true, KillPlace::path_write},
      {"removal-settings-write", true, KillPlace::settings_write},
  };
  return points;
}

}  // namespace

std::vector<KillPoint> parse_kill_points(const std::string& list) {
  if (list == "all") return every_point();
  std::vector<KillPoint> chosen;
  if (list == "none") return chosen;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool known = false;
    for (const KillPoint& point : every_point()) {
      if (point.name == name) {
        chosen.push_back(point);
        known = true;
      }
    }
    if (!known) throw std::invalid_argument("unknown kill point \"" + name + "\"");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return chosen;
}

}  // namespace orvelle::soak
