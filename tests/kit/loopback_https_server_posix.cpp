#include "kit/loopback_https_server.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace orvelle::test_kit {
namespace {

// A handshake the client neither completes nor breaks off must not hold the server forever.
constexpr int HANDSHAKE_LIMIT_MS = 5000;

[[noreturn]] void fail(const char* what) {
  char text[256] = {};
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  throw std::runtime_error(std::string(what) + ": " + text);
}

// A day-long self-signed EC certificate naming 127.0.0.1, with its key loaded into `context`.
std::string make_self_signed_identity(SSL_CTX* context) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!key) fail("EVP_EC_gen");
  std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
  if (!certificate) fail("X509_new");
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 60 * 60);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, certificate.get(), certificate.get(), nullptr, nullptr, 0);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
  if (!san) fail("subjectAltName");
  X509_add_ext(certificate.get(), san, -1);
  X509_EXTENSION_free(san);
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) fail("X509_sign");

  if (SSL_CTX_use_certificate(context, certificate.get()) != 1) fail("SSL_CTX_use_certificate");
  if (SSL_CTX_use_PrivateKey(context, key.get()) != 1) fail("SSL_CTX_use_PrivateKey");

  std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_X509(pem.get(), certificate.get());
  char* data = nullptr;
  const long size = BIO_get_mem_data(pem.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

class TlsConnection final : public LoopbackServer::Connection {
 public:
  TlsConnection(std::shared_ptr<SSL_CTX> context, net::SocketHandle socket)
      : context_(std::move(context)), socket_(socket), ssl_(SSL_new(context_.get())) {}

  ~TlsConnection() override {
    if (ssl_) {
      if (handshake_done_) SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    net::close_socket(socket_);
  }

  bool handshake() {
    if (!ssl_) return false;
    net::set_receive_timeout(socket_, HANDSHAKE_LIMIT_MS);
    SSL_set_fd(ssl_, static_cast<int>(socket_));
    handshake_done_ = SSL_accept(ssl_) == 1;
    ERR_clear_error();
    return handshake_done_;
  }

  bool wait_readable(int timeout_ms) override {
    return SSL_pending(ssl_) > 0 || net::wait_readable(socket_, timeout_ms);
  }
  long receive(char* buffer, std::size_t size) override {
    std::size_t got = 0;
    return SSL_read_ex(ssl_, buffer, size, &got) == 1 ? static_cast<long>(got) : -1;
  }
  bool send(const char* data, std::size_t size) override {
    std::size_t sent = 0;
    return SSL_write_ex(ssl_, data, size, &sent) == 1 && sent == size;
  }

 private:
  std::shared_ptr<SSL_CTX> context_;
  net::SocketHandle socket_;
  SSL* ssl_;
  bool handshake_done_ = false;
};

}  // namespace

struct LoopbackHttpsServer::Setup {
  std::shared_ptr<SSL_CTX> context;
  std::string certificate_pem;
};

LoopbackHttpsServer::LoopbackHttpsServer()
    : LoopbackHttpsServer([] {
        Setup setup;
        setup.context = std::shared_ptr<SSL_CTX>(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
        if (!setup.context) fail("SSL_CTX_new");
        setup.certificate_pem = make_self_signed_identity(setup.context.get());
        return setup;
      }()) {}

LoopbackHttpsServer::LoopbackHttpsServer(Setup setup)
    : LoopbackServer("https",
                     [context = setup.context](net::SocketHandle socket) -> std::unique_ptr<Connection> {
                       auto connection = std::make_unique<TlsConnection>(context, socket);
                       if (!connection->handshake()) return nullptr;
                       return connection;
                     }),
      certificate_pem_(std::move(setup.certificate_pem)) {}

}  // namespace orvelle::test_kit
