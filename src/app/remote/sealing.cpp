#include "app/remote/sealing.h"

#include <cstdio>
#include <variant>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "app/remote/openssl_handles.h"
#include "core/base64.h"
#include "core/json/document.h"
#include "core/json/indented.h"
#include "core/path_text.h"
#include "platform/file_open.h"

namespace orvelle::app {
namespace {

using Json = nlohmann::ordered_json;
constexpr std::size_t KEY_SIZE = 32;
constexpr std::size_t TAG_SIZE = 16;
constexpr std::size_t NONCE_SIZE = 12;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string random_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1) {
    throw KeyFileError("the system's random source failed");
  }
  return bytes;
}

EvpPkey private_key(const SealingKeys& keys) {
  if (keys.ed_private_key.size() != KEY_SIZE) throw KeyFileError("the Ed25519 private key is not 32 bytes");
  EvpPkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes_of(keys.ed_private_key),
                                           keys.ed_private_key.size()));
  if (!key) throw KeyFileError("the Ed25519 private key is not usable");
  return key;
}

std::string sign(const SealingKeys& keys, const std::string& message) {
  const EvpPkey key = private_key(keys);
  const EvpMdCtx context(EVP_MD_CTX_new());
  std::size_t size = 64;
  std::string signature(size, '\0');
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, bytes_of(message),
                     message.size()) != 1) {
    throw KeyFileError("signing failed");
  }
  signature.resize(size);
  return signature;
}

std::string gcm_encrypt(const std::string& aes_key, std::string_view nonce, std::string_view plain) {
  if (aes_key.size() != KEY_SIZE) throw KeyFileError("the AES key is not 32 bytes");
  const EvpCipherCtx context(EVP_CIPHER_CTX_new());
  std::string sealed(plain.size() + TAG_SIZE + 16, '\0');
  int written = 0;
  int final_written = 0;
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes_of(aes_key), bytes_of(nonce)) != 1 ||
      EVP_EncryptUpdate(context.get(), out, &written, bytes_of(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), out + written, &final_written) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_SIZE),
                          out + written + final_written) != 1) {
    throw KeyFileError("encryption failed");
  }
  sealed.resize(static_cast<std::size_t>(written + final_written) + TAG_SIZE);
  return sealed;
}

std::string decoded_member(const Json& keys, const char* name) {
  const auto member = keys.find(name);
  if (member == keys.end() || !member->is_string()) {
    throw KeyFileError(std::string("the private key file has no text member \"") + name + "\"");
  }
  std::optional<std::string> bytes = core::base64_decode(member->get_ref<const std::string&>());
  if (!bytes || bytes->size() != KEY_SIZE) {
    throw KeyFileError(std::string("the private key file's \"") + name + "\" is not Base64 of 32 bytes");
  }
  return *std::move(bytes);
}

}  // namespace

KeyPair generate_keys() {
  SealingKeys private_keys{random_bytes(KEY_SIZE), random_bytes(KEY_SIZE)};
  return {public_keys_of(private_keys), private_keys};
}

ServiceKeys public_keys_of(const SealingKeys& keys) {
  const EvpPkey key = private_key(keys);
  std::string public_key(KEY_SIZE, '\0');
  std::size_t size = public_key.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(public_key.data()), &size) != 1 ||
      size != KEY_SIZE) {
    throw KeyFileError("cannot derive the Ed25519 public key");
  }
  return {keys.aes_key, public_key};
}

std::string public_key_file_text(const ServiceKeys& keys) {
  Json file = Json::object();
  file["aes_key"] = core::base64_encode(keys.aes_key);
  file["ed_public_key"] = core::base64_encode(keys.ed_public_key);
  return core::write_indented_json(file) + "\n";
}

std::string private_key_file_text(const SealingKeys& keys, std::string_view comment) {
  Json file = Json::object();
  if (!comment.empty()) file["comment"] = std::string(comment);
  file["aes_key"] = core::base64_encode(keys.aes_key);
  file["ed_private_key"] = core::base64_encode(keys.ed_private_key);
  return core::write_indented_json(file) + "\n";
}

SealingKeys load_private_key_file(const core::FilePath& file) {
  std::FILE* stream = platform::open_file(file, "rb");
  if (stream == nullptr) throw KeyFileError("cannot open the private key file " + core::path_to_utf8(file));
  std::string bytes;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, n);
  std::fclose(stream);
  auto parsed = core::parse_json_document(bytes);
  if (auto* error = std::get_if<core::JsonDocumentError>(&parsed)) {
    throw KeyFileError("the private key file " + core::path_to_utf8(file) + " is " + error->reason);
  }
  const Json& keys = std::get<Json>(parsed);
  if (!keys.is_object()) throw KeyFileError("the private key file is not a JSON object");
  return {decoded_member(keys, "aes_key"), decoded_member(keys, "ed_private_key")};
}

Json seal_payload(std::string_view plaintext, const SealingKeys& keys) {
  return seal_payload(plaintext, keys, random_bytes(NONCE_SIZE));
}

Json seal_payload(std::string_view plaintext, const SealingKeys& keys, std::string_view nonce) {
  const std::string sealed = gcm_encrypt(keys.aes_key, nonce, plaintext);
  const std::string signature = sign(keys, sealed + std::string(nonce));
  Json payload = Json::object();
  payload["ciphertext"] = core::base64_encode(sealed);
  payload["nonce"] = core::base64_encode(nonce);
  payload["signature"] = core::base64_encode(signature);
  return payload;
}

}  // namespace orvelle::app
