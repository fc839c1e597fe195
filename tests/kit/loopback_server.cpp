#include "kit/loopback_server.h"

#include <algorithm>
#include <charconv>

namespace orvelle::test_kit {
namespace {

// How often blocked waits look at the stop flag.
constexpr int POLL_MS = 50;
// A request head or body that has not arrived after this long is given up.
constexpr auto REQUEST_PATIENCE = std::chrono::seconds(10);

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool has_header(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return same_name(h.first, name); });
}

class PlainConnection final : public LoopbackServer::Connection {
 public:
  explicit PlainConnection(net::SocketHandle socket) : socket_(socket) {}
  ~PlainConnection() override { net::close_socket(socket_); }
  bool wait_readable(int timeout_ms) override { return net::wait_readable(socket_, timeout_ms); }
  long receive(char* buffer, std::size_t size) override { return net::receive_some(socket_, buffer, size); }
  bool send(const char* data, std::size_t size) override { return net::send_all(socket_, data, size); }

 private:
  net::SocketHandle socket_;
};

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return "";
}

Reply Reply::text(int status, std::string reason, std::string body) {
  Reply reply;
  reply.status = status;
  reply.reason = std::move(reason);
  reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  reply.body = std::move(body);
  return reply;
}

Reply Reply::redirect(int status, std::string location) {
  Reply reply = text(status, "Moved", "moved to " + location);
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

LoopbackServer::LoopbackServer()
    : LoopbackServer("http", [](net::SocketHandle socket) { return std::make_unique<PlainConnection>(socket); }) {}

LoopbackServer::LoopbackServer(std::string scheme, ConnectionFactory factory)
    : scheme_(std::move(scheme)), factory_(std::move(factory)) {
  listener_ = net::listen_on_loopback(port_);
  accept_thread_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  accept_thread_.join();
  // No thread is added once the accept loop has ended.
  for (auto& thread : connection_threads_) thread.join();
  net::close_socket(listener_);
}

void LoopbackServer::on(const std::string& path, Reply reply) {
  on(path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void LoopbackServer::on(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

void LoopbackServer::on_unscripted(Reply reply) {
  std::lock_guard lock(mutex_);
  unscripted_ = [reply = std::move(reply)](const RecordedRequest&) { return reply; };
}

std::string LoopbackServer::url(std::string_view path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t LoopbackServer::request_count(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(requests_.begin(), requests_.end(), [&](const RecordedRequest& r) { return r.path == path; }));
}

bool LoopbackServer::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

bool LoopbackServer::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !stop_signal_.wait_for(lock, duration, [this] { return stopping_; });
}

void LoopbackServer::accept_loop() {
  while (!stopping()) {
    if (!net::wait_readable(listener_, POLL_MS)) continue;
    const net::SocketHandle socket = net::accept_connection(listener_);
    if (socket == net::NO_SOCKET) continue;
    std::lock_guard lock(mutex_);
    connection_threads_.emplace_back([this, socket] { serve(socket); });
  }
}

void LoopbackServer::serve(net::SocketHandle socket) {
  std::unique_ptr<Connection> connection = factory_(socket);
  if (!connection) return;
  RecordedRequest request;
  if (!read_request(*connection, request)) return;
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (const auto found = handlers_.find(request.path); found != handlers_.end()) {
      handler = found->second;
    } else {
      handler = unscripted_;
    }
  }
  send_reply(*connection, handler ? handler(request) : Reply::text(404, "Not Found", "nothing scripted here"));
}

bool LoopbackServer::read_request(Connection& connection, RecordedRequest& request) {
  const auto give_up = std::chrono::steady_clock::now() + REQUEST_PATIENCE;
  std::string data;
  std::size_t head_end = std::string::npos;
  std::size_t body_length = 0;
  char buffer[8192];
  while (true) {
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      const std::string head = data.substr(0, head_end);
      std::size_t line_start = head.find("\r\n");
      const std::string request_line = head.substr(0, line_start);
      const auto space1 = request_line.find(' ');
      const auto space2 = request_line.find(' ', space1 + 1);
      if (space1 == std::string::npos || space2 == std::string::npos) return false;
      request.method = request_line.substr(0, space1);
      request.target = request_line.substr(space1 + 1, space2 - space1 - 1);
      request.path = request.target.substr(0, request.target.find('?'));
      while (line_start != std::string::npos) {
        line_start += 2;
        const std::size_t line_end = head.find("\r\n", line_start);
        const std::string_view line(head.data() + line_start,
                                    (line_end == std::string::npos ? head.size() : line_end) - line_start);
        if (const auto colon = line.find(':'); colon != std::string_view::npos) {
          request.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                       std::string(trim(line.substr(colon + 1))));
        }
        line_start = line_end;
      }
      const std::string length = request.header("Content-Length");
      if (!length.empty() &&
          std::from_chars(length.data(), length.data() + length.size(), body_length).ec != std::errc()) {
        return false;
      }
    }
    if (head_end != std::string::npos && data.size() - (head_end + 4) >= body_length) {
      request.body = data.substr(head_end + 4, body_length);
      return true;
    }
    if (stopping() || std::chrono::steady_clock::now() > give_up) return false;
    if (!connection.wait_readable(POLL_MS)) continue;
    const long got = connection.receive(buffer, sizeof buffer);
    if (got <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

void LoopbackServer::send_reply(Connection& connection, const Reply& reply) {
  std::string head =
      "HTTP/1.1 " + std::to_string(reply.status) + (reply.reason.empty() ? "" : " " + reply.reason) + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (reply.framing == BodyFraming::content_length && !has_header(reply.headers, "Content-Length")) {
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  } else if (reply.framing == BodyFraming::chunked) {
    head += "Transfer-Encoding: chunked\r\n";
  }
  head += "Connection: close\r\n\r\n";
  if (reply.stall_before_head.count() > 0 && !pause(reply.stall_before_head)) return;
  if (!connection.send(head.data(), head.size())) return;
  if (reply.stall_before_body.count() > 0 && !pause(reply.stall_before_body)) return;

  const std::size_t limit = std::min(reply.body.size(), reply.cut_after_bytes.value_or(reply.body.size()));
  const std::size_t piece = reply.trickle_bytes > 0 ? reply.trickle_bytes : limit;
  std::size_t sent = 0;
  while (sent < limit) {
    std::size_t next = std::min(limit - sent, std::max<std::size_t>(piece, 1));
    const bool stall_inside = reply.stall_mid_body.count() > 0 && sent < reply.stall_after_bytes;
    if (stall_inside) next = std::min(next, reply.stall_after_bytes - sent);
    if (!send_body_part(connection, reply, std::string_view(reply.body).substr(sent, next))) return;
    sent += next;
    if (reply.stall_mid_body.count() > 0 && sent == reply.stall_after_bytes && !pause(reply.stall_mid_body)) return;
    if (reply.trickle_bytes > 0 && sent < limit && !pause(reply.trickle_interval)) return;
  }
  if (reply.framing == BodyFraming::chunked && !reply.cut_after_bytes) connection.send("0\r\n\r\n", 5);
}

bool LoopbackServer::send_body_part(Connection& connection, const Reply& reply, std::string_view part) {
  if (reply.framing != BodyFraming::chunked) return connection.send(part.data(), part.size());
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, part.size(), 16).ptr;
  const std::string size_line = std::string(digits, end) + "\r\n";
  return connection.send(size_line.data(), size_line.size()) && connection.send(part.data(), part.size()) &&
         connection.send("\r\n", 2);
}

}  // namespace orvelle::test_kit
