#include "console/api_key_source.h"

#include <optional>

#include "core/utf.h"
#include "platform/environment.h"

namespace orvelle::console {
namespace {

constexpr const char* KEY_VARIABLE = "ORVELLE_API_KEY";

std::string checked(const std::optional<std::string>& key, const std::string& source) {
  const std::string trimmed = key ? core::trim_unicode(*key) : std::string();
  if (trimmed.empty()) throw UsageError(source + " gave no API key");
  return trimmed;
}

}  // namespace

std::string api_key_from(const ConsoleOptions& options, const ConsoleIo& io) {
  if (options.has("key") && options.has("key-stdin")) throw UsageError("give --key or --key-stdin, not both");
  if (options.has("key-stdin")) {
    const std::optional<std::string> line =
        io.read_secret_line ? io.read_secret_line("API Key: ") : std::optional<std::string>();
    return checked(line, "standard input");
  }
  if (options.has("key")) {
    io.err("[warn] 命令行中的 --key 可被本机其他程序读取，建议改用 --key-stdin 或环境变量 ORVELLE_API_KEY。\n");
    return checked(options.get("key"), "--key");
  }
  if (const std::optional<std::string> key = platform::find_env(KEY_VARIABLE)) {
    return checked(key, KEY_VARIABLE);
  }
  throw UsageError(std::string("the API key is required: --key-stdin, ") + KEY_VARIABLE + " or --key");
}

}  // namespace orvelle::console
