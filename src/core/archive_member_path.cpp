#include "core/archive_member_path.h"

#include <array>
#include <string>

#include "core/path_text.h"
#include "core/utf.h"

namespace orvelle::core {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view without_drive(std::string_view name) {
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') name.remove_prefix(2);
  return name;
}

std::string cleaned_part(std::string_view part) {
  std::string out;
  for (char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    const bool forbidden =
        c < 0x20 || ch == '<' || ch == '>' || ch == ':' || ch == '"' || ch == '|' || ch == '?' || ch == '*';
    out += forbidden ? '_' : ch;
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  return out;
}

bool is_device_name(const std::string& part) {
  static constexpr std::array<std::string_view, 4> PLAIN = {"con", "prn", "aux", "nul"};
  const std::string stem = ascii_lower(std::string_view(part).substr(0, part.find('.')));
  std::string_view trimmed = stem;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  for (std::string_view name : PLAIN) {
    if (trimmed == name) return true;
  }
  return trimmed.size() == 4 && (trimmed.starts_with("com") || trimmed.starts_with("lpt")) && trimmed[3] >= '0' &&
         trimmed[3] <= '9';
}

}  // namespace

core::FilePath archive_member_relative_path(std::string_view stored_name) {
  const std::string name = utf32_to_utf8(utf8_to_utf32(stored_name));
  std::string_view rest = without_drive(name);
  core::FilePath result;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("/\\");
    const std::string_view raw = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::string part = cleaned_part(raw);
    if (part.empty()) continue;  // "", ".", "..", "...", ". ." all end here
    if (is_device_name(part)) part.insert(0, "_");
    result /= utf8_to_path(part);
  }
  return result;
}

}  // namespace orvelle::core
