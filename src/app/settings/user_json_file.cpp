#include "app/settings/user_json_file.h"

#include <optional>
#include <string_view>
#include <variant>

#include "core/json/document.h"
#include "core/json/indented.h"
#include "platform/atomic_file.h"
#include "platform/file_open.h"
#include "platform/file_system.h"

namespace orvelle::app {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

UserJsonFile unusable(std::string problem) {
  UserJsonFile loaded;
  loaded.state = UserJsonFile::State::unusable;
  loaded.problem = std::move(problem);
  return loaded;
}

}  // namespace

UserJsonFile read_user_json_file(const core::FilePath& file) {
  const platform::FileStatus status = platform::file_status(file);
  if (status.kind == platform::FileStatus::Kind::unknown) return unusable("cannot be examined: " + status.problem);
  if (status.kind != platform::FileStatus::Kind::regular) return {};

  const std::optional<std::string> bytes = platform::read_file(file);
  if (!bytes) return unusable("cannot be read");

  std::string_view text = *bytes;
  const bool byte_order_mark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (byte_order_mark) text.remove_prefix(kByteOrderMark.size());

  auto parsed = core::parse_json_document(text);
  if (auto* error = std::get_if<core::JsonDocumentError>(&parsed)) return unusable(error->reason);
  nlohmann::ordered_json& data = std::get<nlohmann::ordered_json>(parsed);
  if (!data.is_object()) return unusable("its top level is not a JSON object");

  UserJsonFile loaded;
  loaded.state = UserJsonFile::State::usable;
  loaded.data = std::move(data);
  loaded.byte_order_mark = byte_order_mark;
  return loaded;
}

void write_user_json_file(const core::FilePath& file, const nlohmann::ordered_json& data, bool byte_order_mark) {
  platform::create_directories(file.parent_path());
  std::string bytes = byte_order_mark ? std::string(kByteOrderMark) : std::string();
  bytes += core::write_indented_json(data);
  platform::replace_file_atomically(file, bytes);
}

}  // namespace orvelle::app
