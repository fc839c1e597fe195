#include "kit/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvelle::test_kit::net {
namespace {

sockaddr_in loopback_address(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int bound_socket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address = loopback_address(0);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::runtime_error(std::string("bind: ") + std::strerror(error));
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

SocketHandle listen_on_loopback(int& port) {
  const int fd = bound_socket(port);
  if (::listen(fd, 64) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::runtime_error(std::string("listen: ") + std::strerror(error));
  }
  return fd;
}

int unused_loopback_port() {
  int port = 0;
  ::close(bound_socket(port));
  return port;
}

bool wait_readable(SocketHandle socket, int timeout_ms) {
  pollfd entry{static_cast<int>(socket), POLLIN, 0};
  return ::poll(&entry, 1, timeout_ms) > 0;
}

SocketHandle accept_connection(SocketHandle listener) {
  const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? NO_SOCKET : fd;
}

long receive_some(SocketHandle socket, char* buffer, std::size_t size) {
  return static_cast<long>(::recv(static_cast<int>(socket), buffer, size, 0));
}

bool send_all(SocketHandle socket, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

void set_receive_timeout(SocketHandle socket, int timeout_ms) {
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void close_socket(SocketHandle socket) {
  if (socket == NO_SOCKET) return;
  ::shutdown(static_cast<int>(socket), SHUT_WR);
  ::close(static_cast<int>(socket));
}

}  // namespace orvelle::test_kit::net
