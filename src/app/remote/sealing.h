// The service's side of sealed documents: making keys and sealing a document so that
// crypto.h opens it. Used by the orvelle-seal tool and by tests; the installer itself only
// ever opens payloads.
//
// The private key file, which must never leave the service's operator, is a JSON object:
//   "aes_key":        Base64 of the 32-byte AES key (the same as in the public key file)
//   "ed_private_key": Base64 of the raw 32-byte Ed25519 private key
// (other members, such as a comment, ignored).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/remote/crypto.h"
#include "core/file_path.h"

namespace orvelle::app {

struct SealingKeys {
  std::string aes_key;         // 32 bytes
  std::string ed_private_key;  // 32 bytes
};

struct KeyPair {
  ServiceKeys public_keys;
  SealingKeys private_keys;
};

// A fresh AES key and Ed25519 key pair from the system's random source. Throws KeyFileError
// if OpenSSL cannot make them.
KeyPair generate_keys();

// The public half as the key file the program carries.
std::string public_key_file_text(const ServiceKeys& keys);
// The private half, with `comment` as a "comment" member when it is not empty.
std::string private_key_file_text(const SealingKeys& keys, std::string_view comment = {});

// Throws KeyFileError as load_key_file does.
SealingKeys load_private_key_file(const core::FilePath& file);

// The public keys that belong to `keys`.
ServiceKeys public_keys_of(const SealingKeys& keys);

// A SealedPayload {"ciphertext", "nonce", "signature"} holding `plaintext` exactly. Without a
// nonce a random 12-byte one is drawn. Throws KeyFileError when the keys are not usable.
nlohmann::ordered_json seal_payload(std::string_view plaintext, const SealingKeys& keys);
nlohmann::ordered_json seal_payload(std::string_view plaintext, const SealingKeys& keys, std::string_view nonce);

}  // namespace orvelle::app
