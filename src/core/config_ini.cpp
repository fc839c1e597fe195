#include "core/config_ini.h"

#include "core/utf.h"

namespace orvelle::core {

ConfigMap parse_config_ini(std::string_view content) {
  ConfigMap result;
  if (!is_valid_utf8(content)) return result;

  size_t pos = 0;
  while (pos < content.size()) {
    size_t end = content.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = content.size();
    const std::string line = trim_unicode(content.substr(pos, end - pos));
    pos = end;
    if (pos < content.size()) {
      pos += (content[pos] == '\r' && pos + 1 < content.size() && content[pos + 1] == '\n') ? 2 : 1;
    }

    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    result[ascii_lower(trim_unicode(std::string_view(line).substr(0, eq)))] =
        trim_unicode(std::string_view(line).substr(eq + 1));
  }
  return result;
}

}  // namespace orvelle::core
