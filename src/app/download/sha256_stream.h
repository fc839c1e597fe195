// A SHA-256 digest fed piece by piece, so that a download is hashed while it is written
// rather than read back from the disk afterwards.
#pragma once

#include <string>
#include <string_view>

#include "app/remote/openssl_handles.h"

namespace orvelle::app {

class Sha256Stream {
 public:
  // Throws std::runtime_error when OpenSSL cannot set up the digest.
  Sha256Stream();

  void update(std::string_view bytes);
  // The digest of everything fed so far as 64 lower-case hexadecimal digits. Ends the stream:
  // call it once.
  std::string hex_digest();

 private:
  EvpMdCtx context_;
};

}  // namespace orvelle::app
