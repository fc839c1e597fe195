#include "kit/loopback_socket.h"

#include <winsock2.h>

#include <ws2tcpip.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace orvelle::test_kit::net {
namespace {

void start_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  });
}

SOCKET as_socket(SocketHandle handle) { return static_cast<SOCKET>(handle); }

[[noreturn]] void fail(const char* what, SOCKET socket) {
  const int error = WSAGetLastError();
  if (socket != INVALID_SOCKET) closesocket(socket);
  throw std::runtime_error(std::string(what) + " failed, Winsock error " + std::to_string(error));
}

SOCKET bound_socket(int& port) {
  start_winsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) fail("socket", s);
  // Two servers must never share a port (Windows would otherwise allow a second bind).
  BOOL exclusive = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind", s);
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail("getsockname", s);
  port = ntohs(address.sin_port);
  return s;
}

}  // namespace

SocketHandle listen_on_loopback(int& port) {
  const SOCKET s = bound_socket(port);
  if (::listen(s, 64) != 0) fail("listen", s);
  return static_cast<SocketHandle>(s);
}

int unused_loopback_port() {
  int port = 0;
  closesocket(bound_socket(port));
  return port;
}

bool wait_readable(SocketHandle socket, int timeout_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(as_socket(socket), &readable);
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  return ::select(0, &readable, nullptr, nullptr, &limit) > 0;
}

SocketHandle accept_connection(SocketHandle listener) {
  const SOCKET s = ::accept(as_socket(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? NO_SOCKET : static_cast<SocketHandle>(s);
}

long receive_some(SocketHandle socket, char* buffer, std::size_t size) {
  return ::recv(as_socket(socket), buffer, static_cast<int>(size), 0);
}

bool send_all(SocketHandle socket, const char* data, std::size_t size) {
  while (size > 0) {
    const int sent = ::send(as_socket(socket), data, static_cast<int>(size), 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

void set_receive_timeout(SocketHandle socket, int timeout_ms) {
  const DWORD limit = static_cast<DWORD>(timeout_ms);
  setsockopt(as_socket(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

void close_socket(SocketHandle socket) {
  if (socket == NO_SOCKET) return;
  ::shutdown(as_socket(socket), SD_SEND);
  closesocket(as_socket(socket));
}

}  // namespace orvelle::test_kit::net
