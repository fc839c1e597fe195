// The sealed envelope {"ciphertext", "nonce", "signature"} the service answers with. The first
// byte chooses: open the rest as a received envelope, or seal the rest with the development
// keys and check that it opens to exactly those bytes and that a changed byte is refused.
#include <variant>

#include "app/remote/crypto.h"
#include "app/remote/sealing.h"
#include "core/json/document.h"
#include "fuzz_support.h"

namespace {

// The repository's development keys (tests/fixtures/dev_keys).
const orvelle::app::SealingKeys& development_sealing_keys() {
  static const orvelle::app::SealingKeys keys =
      orvelle::app::load_private_key_file(orvelle::core::FilePath(ORVELLE_DEV_PRIVATE_KEY_FILE));
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvelle;
  using fuzz::require;
  if (size == 0) return 0;
  const app::SealingKeys& sealing = development_sealing_keys();
  static const app::ServiceKeys keys = app::public_keys_of(sealing);
  const std::string_view rest = fuzz::as_text(data + 1, size - 1);

  if (data[0] % 2 == 0) {
    auto parsed = core::parse_json_document(rest);
    if (const auto* payload = std::get_if<nlohmann::ordered_json>(&parsed)) {
      (void)app::open_sealed_payload(*payload, keys);
    }
    return 0;
  }
  const nlohmann::ordered_json sealed = app::seal_payload(rest, sealing, std::string(12, '\x5a'));
  const std::optional<std::string> opened = app::open_sealed_payload(sealed, keys);
  require(opened && *opened == rest, "a sealed document does not open to its bytes");

  nlohmann::ordered_json changed = sealed;
  std::string ciphertext = changed["ciphertext"].get<std::string>();
  const std::size_t at = data[0] % ciphertext.size();
  ciphertext[at] = ciphertext[at] == 'A' ? 'B' : 'A';
  changed["ciphertext"] = ciphertext;
  if (const std::optional<std::string> forged = app::open_sealed_payload(changed, keys)) {
    require(*forged == rest, "a changed envelope opened to other bytes");
  }
  return 0;
}
