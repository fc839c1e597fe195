#include "app/download/digest_stream.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace orvelle::app {

DigestStream::DigestStream(DigestKind kind) : context_(EVP_MD_CTX_new()) {
  const EVP_MD* algorithm = kind == DigestKind::sha256 ? EVP_sha256() : EVP_sha512();
  if (!context_ || EVP_DigestInit_ex(context_.get(), algorithm, nullptr) != 1) {
    throw std::runtime_error("the digest is not available");
  }
}

void DigestStream::update(std::string_view bytes) {
  if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("the digest computation failed");
  }
}

std::string DigestStream::digest_bytes() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_.get(), digest, &size) != 1) {
    throw std::runtime_error("the digest computation failed");
  }
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string DigestStream::hex_digest() {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (const char byte : digest_bytes()) {
    const auto b = static_cast<unsigned char>(byte);
    text += HEX[b >> 4];
    text += HEX[b & 15];
  }
  return text;
}

}  // namespace orvelle::app
