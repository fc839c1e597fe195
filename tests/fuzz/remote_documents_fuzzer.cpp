// The service's info.json and config.json, once opened: what the version check, the notice,
// the usage switch and the provider presets read out of them.
#include <variant>

#include "app/remote/remote_documents.h"
#include "app/remote/version_check.h"
#include "core/json/document.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  using fuzz::require;
  auto parsed = core::parse_json_document(fuzz::as_text(data, size));
  const auto* document = std::get_if<nlohmann::ordered_json>(&parsed);
  if (!document || !document->is_object()) return 0;

  const std::optional<nlohmann::ordered_json> update = app::check_version(*document, "1.2");
  require(!update || update->is_object(), "an update record that is not an object");
  (void)app::notice_in(*document);
  (void)app::report_enabled_in(*document);
  const auto list = document->find("providers");
  const std::size_t listed = list != document->end() && list->is_array() ? list->size() : 0;
  require(app::providers_in(*document).size() <= listed, "more presets than entries");
  require(app::claude_settings_in(*document).is_object(), "claude_settings read as something else");
  return 0;
}
