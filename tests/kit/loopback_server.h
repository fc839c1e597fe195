// An HTTP/1.1 server on 127.0.0.1 for tests, scripted per path: what to answer (any status and
// reason phrase, headers, body) and how to misbehave while answering (stall before or inside the
// body, trickle, leave out Content-Length, cut the body short). It records every request it
// receives for assertions. One thread per connection; every connection is closed after one
// answer ("Connection: close").
//
// Written on raw sockets rather than an HTTP library so that a test controls every byte on the
// wire, and so that it runs alike natively and under Wine.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "kit/loopback_socket.h"

namespace orvelle::test_kit {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string target;  // as on the request line: path and query
  std::string path;    // the target without its query
  HeaderList headers;  // in the order they arrived
  std::string body;    // as long as its Content-Length says (chunked request bodies are not read)

  // The first header of that name (ASCII case ignored), "" when there is none.
  std::string header(std::string_view name) const;
};

// A stall that lasts until the server is stopped.
inline constexpr std::chrono::milliseconds STALL_FOREVER = std::chrono::hours(1);

enum class BodyFraming {
  content_length,  // Content-Length: the whole body's size (unless the headers already give one)
  chunked,         // Transfer-Encoding: chunked
  until_close,     // neither header: the body ends when the server closes the connection
};

struct Reply {
  int status = 200;
  std::string reason = "OK";
  HeaderList headers;
  std::string body;
  BodyFraming framing = BodyFraming::content_length;

  // Waits this long before answering at all (after the whole request has arrived).
  std::chrono::milliseconds stall_before_head{0};
  // Waits this long after the head, before the first body byte.
  std::chrono::milliseconds stall_before_body{0};
  // Waits `stall_mid_body` after `stall_after_bytes` body bytes have gone out.
  std::size_t stall_after_bytes = 0;
  std::chrono::milliseconds stall_mid_body{0};
  // Sends the body in pieces of this many bytes with a pause between them (0: all at once).
  std::size_t trickle_bytes = 0;
  std::chrono::milliseconds trickle_interval{0};
  // Closes the connection once this many body bytes have gone out, whatever was announced.
  std::optional<std::size_t> cut_after_bytes;

  static Reply text(int status, std::string reason, std::string body);
  static Reply redirect(int status, std::string location);
};

class LoopbackServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // Starts listening at once. Throws std::runtime_error when it cannot.
  LoopbackServer();
  // Stops: cuts every stall short, closes every connection and waits for their threads.
  virtual ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Scripts the answer for a path (the target without its query). Paths without a script get
  // 404 "Not Found", or the answer given to on_unscripted().
  void on(const std::string& path, Reply reply);
  // Lets the answer depend on the request (a different answer to a second attempt, say).
  void on(const std::string& path, Handler handler);
  // Answers every path without a script of its own (addresses a test cannot know in advance).
  void on_unscripted(Reply reply);

  int port() const { return port_; }
  // "http://127.0.0.1:{port}{path}" (https for the TLS variant).
  std::string url(std::string_view path) const;

  // Requests received so far (complete ones only), in the order they arrived.
  std::vector<RecordedRequest> requests() const;
  std::size_t request_count(std::string_view path) const;

  // The bytes of one accepted connection; the TLS variant puts a TLS session in between.
  class Connection {
   public:
    virtual ~Connection() = default;
    // Waits up to `timeout_ms` for something to read.
    virtual bool wait_readable(int timeout_ms) = 0;
    // > 0 bytes, 0 at the peer's end, < 0 on error.
    virtual long receive(char* buffer, std::size_t size) = 0;
    virtual bool send(const char* data, std::size_t size) = 0;
  };
  // Takes over an accepted socket (closing it in the end); nullptr when it cannot (e.g. a TLS
  // handshake that the client broke off).
  using ConnectionFactory = std::function<std::unique_ptr<Connection>(net::SocketHandle)>;

 protected:
  LoopbackServer(std::string scheme, ConnectionFactory factory);

 private:
  void accept_loop();
  void serve(net::SocketHandle socket);
  bool read_request(Connection& connection, RecordedRequest& request);
  void send_reply(Connection& connection, const Reply& reply);
  bool send_body_part(Connection& connection, const Reply& reply, std::string_view part);
  // Sleeps unless the server stops first; false once it is stopping.
  bool pause(std::chrono::milliseconds duration);
  bool stopping() const;

  std::string scheme_;
  ConnectionFactory factory_;
  int port_ = 0;
  net::SocketHandle listener_ = net::NO_SOCKET;

  mutable std::mutex mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::map<std::string, Handler> handlers_;
  Handler unscripted_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::thread> connection_threads_;
  std::thread accept_thread_;
};

}  // namespace orvelle::test_kit
