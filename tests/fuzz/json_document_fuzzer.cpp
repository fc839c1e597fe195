// Every JSON document the program reads goes through one strict reader; what it accepts must
// survive being written in the indented settings style and read again, and every writer of
// the program must take it.
#include <variant>

#include "core/json/ascii_line.h"
#include "core/json/document.h"
#include "core/json/indented.h"
#include "core/json/unicode_line.h"
#include "core/log_value_text.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  using fuzz::require;
  auto parsed = core::parse_json_document(fuzz::as_text(data, size));
  const auto* document = std::get_if<nlohmann::ordered_json>(&parsed);
  if (!document) return 0;

  const std::string indented = core::write_indented_json(*document);
  auto again = core::parse_json_document(indented);
  const auto* reread = std::get_if<nlohmann::ordered_json>(&again);
  require(reread != nullptr, "indented text of an accepted document is refused");
  require(*reread == *document, "indented text reads back as another document");
  require(core::write_indented_json(*reread) == indented, "indented text is not stable");

  (void)core::write_unicode_json_line(*document);
  (void)core::write_ascii_json_line(*document);
  (void)core::python_repr(*document);
  return 0;
}
