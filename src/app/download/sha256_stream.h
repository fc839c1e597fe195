// SHA-256 fed piece by piece (digest_stream.h): the digest of our own announcements' files.
#pragma once

#include "app/download/digest_stream.h"

namespace orvelle::app {

class Sha256Stream : public DigestStream {
 public:
  Sha256Stream() : DigestStream(DigestKind::sha256) {}
};

}  // namespace orvelle::app
