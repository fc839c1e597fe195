// The loopback test server over TLS, with a self-signed certificate for 127.0.0.1 made when the
// server starts. No system trusts that certificate, so a client that checks certificates must
// refuse the server. Native (OpenSSL) builds only.
#pragma once

#include "kit/loopback_server.h"

namespace orvelle::test_kit {

class LoopbackHttpsServer : public LoopbackServer {
 public:
  // Throws std::runtime_error when the certificate cannot be made.
  LoopbackHttpsServer();

  // The certificate in PEM form, for a client that is told to trust it.
  const std::string& certificate_pem() const { return certificate_pem_; }

 private:
  struct Setup;
  explicit LoopbackHttpsServer(Setup setup);

  std::string certificate_pem_;
};

}  // namespace orvelle::test_kit
