// A digest fed piece by piece, so that a download is hashed while it is written rather than read
// back from the disk afterwards: SHA-256 for our own announcements and the office kit's manifest,
// SHA-512 for npm's integrity strings.
#pragma once

#include <string>
#include <string_view>

#include "app/remote/openssl_handles.h"

namespace orvelle::app {

enum class DigestKind { sha256, sha512 };

class DigestStream {
 public:
  // Throws std::runtime_error when OpenSSL cannot set up the digest.
  explicit DigestStream(DigestKind kind);

  void update(std::string_view bytes);
  // The digest of everything fed so far, as raw bytes or as lower-case hexadecimal digits. Each
  // ends the stream: call one of them once.
  std::string digest_bytes();
  std::string hex_digest();

 private:
  EvpMdCtx context_;
};

}  // namespace orvelle::app
