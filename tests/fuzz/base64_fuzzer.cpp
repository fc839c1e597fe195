// Base64 as the service's tooling writes it, and anything else in its place.
#include "core/base64.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  using fuzz::require;
  const std::string_view input = fuzz::as_text(data, size);

  const std::string encoded = core::base64_encode(input);
  require(encoded.size() % 4 == 0, "encoded text is not whole groups");
  const std::optional<std::string> decoded = core::base64_decode(encoded);
  require(decoded && *decoded == input, "encoded bytes do not decode back");

  if (const std::optional<std::string> lenient = core::base64_decode(input)) {
    const std::optional<std::string> again = core::base64_decode(core::base64_encode(*lenient));
    require(again && *again == *lenient, "decoded bytes do not survive encoding");
  }
  return 0;
}
