/*
 * Opens a listening TCP socket and hands each accepted connection to the handler as a descriptor.
 * listen() resolves, binds and starts listening on the caller's thread, then has the network
 * thread watch the socket and accept from it. `fd_` is -1 while not listening; stop() and the
 * destructor swap it out, so only one of them gets the descriptor to close.
 */
#include "platform/net/io/TcpListener.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/io/IoLoop.hpp"

namespace platform::net {

namespace {

NetworkError listenError(int code) { return NetworkError{NetworkError::Kind::connection, code, std::strerror(code)}; }

// Unwatching and closing both belong on the network thread, in this order.
void closeOnLoop(int fd) {
  if (fd < 0) return;
  IoLoop::shared().post([fd] {
    IoLoop::shared().unwatch(fd);
    ::close(fd);
  });
}

}  // namespace

std::shared_ptr<TcpListener> TcpListener::make(AcceptHandler handler) {
  return std::shared_ptr<TcpListener>(new TcpListener(std::move(handler)));
}

TcpListener::~TcpListener() { closeOnLoop(fd_.exchange(-1)); }

std::optional<NetworkError> TcpListener::listen(const std::string& address, std::uint16_t port) {
  if (fd_ >= 0) return listenError(EISCONN);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  // The code in this error comes from getaddrinfo and is not an errno value.
  if (int status = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found); status != 0) {
    return NetworkError{NetworkError::Kind::invalidAddress, status, ::gai_strerror(status)};
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  // Uses the first address found. The socket must not block, since acceptPending() accepts until
  // nothing is left and would otherwise hang the network thread.
  int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
  if (fd < 0) return listenError(errno);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    // Saved because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    return listenError(error);
  }
  // Port 0 lets the system choose, so the real port is read back: if it picks 40312, `port_`
  // becomes 40312.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  fd_ = fd;
  IoLoop::shared().post([weak = weak_from_this(), fd] {
    auto self = weak.lock();
    // A stop() may have run before this work; the number could then be closed or belong to another
    // file.
    if (!self || self->fd_ != fd) return;
    IoLoop::shared().watch(fd, EPOLLIN, [weak](std::uint32_t) {
      if (auto listener = weak.lock()) listener->acceptPending();
    });
  });
  return std::nullopt;
}

void TcpListener::acceptPending() {
  for (;;) {
    // Read again on each pass because the handler may call stop().
    const int fd = fd_;
    if (fd < 0) return;
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return;  // EAGAIN, or an error that the next event shows again
    if (handler_) {
      // The handler takes over the descriptor and has to close it.
      handler_(client);
    } else {
      ::close(client);
    }
  }
}

void TcpListener::stop() { closeOnLoop(fd_.exchange(-1)); }

}  // namespace platform::net
