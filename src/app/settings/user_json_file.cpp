#include "app/settings/user_json_file.h"

#include <optional>
#include <string_view>
#include <variant>

#include "core/json/document.h"
#include "core/json/indented.h"
#include "platform/acting_as_session_user.h"
#include "platform/atomic_file.h"
#include "platform/file_open.h"
#include "platform/file_system.h"

namespace orvelle::app {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

}  // namespace

core::Result<UserJsonContent> read_user_json_file(const core::FilePath& file) {
  const auto status = platform::file_status(file);
  if (!status && !status.error().is_absent()) return core::failure("cannot be examined: " + status.error().message);
  if (!status || *status != platform::FileKind::regular) return core::absent_failure();

  const std::optional<std::string> bytes = platform::read_file(file);
  if (!bytes) return core::failure("cannot be read");

  std::string_view text = *bytes;
  const bool byte_order_mark = text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK;
  if (byte_order_mark) text.remove_prefix(BYTE_ORDER_MARK.size());

  auto parsed = core::parse_json_document(text);
  if (auto* error = std::get_if<core::JsonDocumentError>(&parsed)) return core::failure(error->reason);
  nlohmann::ordered_json& data = std::get<nlohmann::ordered_json>(parsed);
  if (!data.is_object()) return core::failure("its top level is not a JSON object");
  return UserJsonContent{std::move(data), byte_order_mark};
}

void write_user_json_file(const core::FilePath& file, const nlohmann::ordered_json& data, bool byte_order_mark) {
  const platform::ActingAsSessionUser as_the_user;
  platform::create_directories(file.parent_path());
  std::string bytes = byte_order_mark ? std::string(BYTE_ORDER_MARK) : std::string();
  bytes += core::write_indented_json(data);
  platform::replace_file_atomically(file, bytes);
}

}  // namespace orvelle::app
