// The few blocking TCP socket operations the loopback test servers need, over BSD sockets or
// Winsock. Every wait is bounded so that a server can notice that it is being stopped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvelle::test_kit::net {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle NO_SOCKET = -1;

// Listens on 127.0.0.1 on a port the system picks; stores the port. Throws std::runtime_error.
SocketHandle listen_on_loopback(int& port);

// A port on 127.0.0.1 on which, right after the call, nothing listens (bound and released again),
// so that a connection attempt there is refused.
int unused_loopback_port();

// True when a read (or, for a listening socket, an accept) would not block; waits up to
// `timeout_ms` for that.
bool wait_readable(SocketHandle socket, int timeout_ms);

// NO_SOCKET on failure.
SocketHandle accept_connection(SocketHandle listener);

// Bytes received (> 0), 0 when the peer has closed, < 0 on error.
long receive_some(SocketHandle socket, char* buffer, std::size_t size);

// False when the peer has gone away; never raises SIGPIPE.
bool send_all(SocketHandle socket, const char* data, std::size_t size);

// Bounds the blocking reads of a library that reads the socket itself (the TLS handshake).
void set_receive_timeout(SocketHandle socket, int timeout_ms);

void close_socket(SocketHandle socket);

}  // namespace orvelle::test_kit::net
