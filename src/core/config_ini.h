// Parsing of config.ini, the launch settings file beside the executable.
//
// Rules: UTF-8 (a byte-order mark is not skipped and stays part of the first key); lines end
// at LF, CR LF or a lone CR; each line is trimmed of Unicode white space; a line without "="
// or starting with "#" is skipped; otherwise the first "=" splits it into a key (trimmed,
// lower-cased) and a value (trimmed, letter case kept). A later key replaces an earlier one.
// Text that is not valid UTF-8 anywhere gives the empty map.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace orvelle::core {

using ConfigMap = std::map<std::string, std::string>;

ConfigMap parse_config_ini(std::string_view content);

}  // namespace orvelle::core
