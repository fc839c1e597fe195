// config.ini as a user or another program may leave it beside the executable.
#include "core/config_ini.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvelle::fuzz::require;
  const orvelle::core::ConfigMap settings = orvelle::core::parse_config_ini(orvelle::fuzz::as_text(data, size));
  for (const auto& [key, value] : settings) {
    // The first "=" splits a line, and a line never runs past its end.
    require(key.find('=') == std::string::npos, "a key holds \"=\"");
    require(key.find_first_of("\r\n") == std::string::npos, "a key spans lines");
    require(value.find_first_of("\r\n") == std::string::npos, "a value spans lines");
  }
  return 0;
}
