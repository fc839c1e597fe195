#include "core/json/float_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace orvelle::core {

std::string json_float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";

  // The shortest round-trip digits, in scientific form: "-d.ddde±X". Seventeen significant
  // digits always read back as the same double.
  char buffer[64];
  for (int precision = 0; precision <= 16; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  const std::string_view sci(buffer);

  std::string sign;
  std::string_view rest = sci;
  if (!rest.empty() && rest.front() == '-') {
    sign = "-";
    rest.remove_prefix(1);
  }
  const std::size_t e_pos = rest.find('e');
  const std::string_view mantissa = rest.substr(0, e_pos);
  const int exponent = std::atoi(std::string(rest.substr(e_pos + 1)).c_str());
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }

  const int point = exponent + 1;  // digits before the decimal point
  if (point > -4 && point <= 16) {
    std::string text;
    if (point <= 0) {
      text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
      text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
      text = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return sign + text;
  }

  std::string text = digits.substr(0, 1);
  if (digits.size() > 1) text += "." + digits.substr(1);
  const int magnitude = exponent < 0 ? -exponent : exponent;
  text += exponent < 0 ? "e-" : "e+";
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return sign + text;
}

}  // namespace orvelle::core
