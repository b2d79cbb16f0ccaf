/*
 * Drives one TCP connection, with optional TLS, from connecting to its end. open() queues start(),
 * which resolves the host and begins a non-blocking connect. From then on armFor() asks the I/O
 * loop for a single readiness, the loop hands it to the stream's queue, and ready() takes the step
 * that fits the current state and arms again. deliver() calls the handler without the mutex, so
 * the handler may read, write or close. read() just records an end or an error, which deliver()
 * turns into an event once the handler returns.
 */
#include "platform/net/SocketStream.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/IoLoop.hpp"

#include "platform/net/TlsContext.hpp"

namespace platform::net {

namespace {

SSL_CTX* tlsContext() {
  // The chain is judged after the handshake, by whoever reads peerTrust().
  static SSL_CTX* context = newClientTlsContext(false);
  return context;
}

NetworkError systemError(int code) { return NetworkError{NetworkError::Kind::connection, code, std::strerror(code)}; }

// Reports the oldest error in OpenSSL's per-thread queue, then empties the queue so that leftovers
// cannot mislead a later SSL_get_error(). With nothing queued, the code is 0 and the message is
// `what` alone.
NetworkError tlsError(const char* what) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  std::string message = what;
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    message += std::string(": ") + buffer;
  }
  return NetworkError{NetworkError::Kind::tls, static_cast<int>(ERR_GET_REASON(code)), message};
}

// A TLS write goes through write(2), which raises SIGPIPE on a closed socket;
// the signal is held back on this thread and swallowed.
class SigpipeGuard {
public:
  SigpipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
  }
  ~SigpipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec none{0, 0};
    // A pending SIGPIPE must be consumed before the old mask returns, or it would be delivered at
    // that moment. The zero timeout makes this a poll, not a wait.
    while (sigtimedwait(&pipe, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

private:
  sigset_t previous_;
};

}  // namespace

std::shared_ptr<SocketStream> SocketStream::make(std::string host, std::uint16_t port, bool useTLS) {
  return std::shared_ptr<SocketStream>(new SocketStream(std::move(host), port, useTLS));
}

SocketStream::SocketStream(std::string host, std::uint16_t port, bool useTLS)
    : host_(std::move(host)), port_(port), useTLS_(useTLS) {}

SocketStream::~SocketStream() {
  if (ssl_ != nullptr) SSL_free(ssl_);
  if (fd_ >= 0) {
    // The descriptor is closed on the loop thread, after unwatch(), so its number cannot be reused
    // by another socket while the loop still has a handler under it.
    const int fd = fd_;
    IoLoop::shared().post([fd] {
      IoLoop::shared().unwatch(fd);
      ::close(fd);
    });
  }
}

void SocketStream::open(std::shared_ptr<dispatch::Queue> queue, Handler handler, SocketOptions options) {
  {
    std::lock_guard lock(mutex_);
    // A stream opens once: a second call, or one after close(), does nothing.
    if (state_ != State::idle) return;
    state_ = State::connecting;
  }
  queue_ = std::move(queue);
  handler_ = std::move(handler);
  // Name resolution blocks: it runs on the stream's queue, never the caller's thread.
  queue_->async([self = shared_from_this(), options = std::move(options)] { self->start(options); });
}

void SocketStream::start(SocketOptions options) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port_);
  if (int status = ::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found); status != 0) {
    return fail(NetworkError{NetworkError::Kind::resolution, status, ::gai_strerror(status)});
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
  if (fd < 0) return fail(systemError(errno));
  {
    std::lock_guard lock(mutex_);
    // close() may have come during name resolution, when fd_ was still -1 and there was nothing to
    // shut down; the new socket is dropped here instead.
    if (state_ == State::closed) {
      ::close(fd);
      return;
    }
    fd_ = fd;
  }
  if (options) options(fd);
  // A non-blocking connect normally answers EINPROGRESS. The socket turns writable when the
  // attempt ends, in success or failure, hence the wait for EPOLLOUT.
  if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0 && errno != EINPROGRESS) return fail(systemError(errno));
  armFor(EPOLLOUT);
}

// One readiness at a time: the socket is watched once, and again only after
// the event it gave has been handled on the queue.
void SocketStream::armFor(std::uint32_t events) {
  int fd;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::closed || state_ == State::ended || fd_ < 0) return;
    fd = fd_;
  }
  // The weak reference keeps a waiting socket from holding its stream alive.
  IoLoop::shared().post([weak = weak_from_this(), fd, events] {
    auto& loop = IoLoop::shared();
    // A one-shot descriptor stays registered after it fires, and watch() adds with EPOLL_CTL_ADD,
    // which refuses a registered one, so the old entry goes first.
    loop.unwatch(fd);
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->mutex_);
      if (self->fd_ != fd || self->state_ == State::closed) return;
    }
    loop.watch(fd, events | EPOLLONESHOT, [weak](std::uint32_t) {
      if (auto stream = weak.lock()) stream->queue_->async([stream] { stream->ready(); });
    });
  });
}

void SocketStream::ready() {
  State state;
  {
    std::lock_guard lock(mutex_);
    state = state_;
  }
  switch (state) {
    case State::connecting: {
      // Readiness alone does not mean success: SO_ERROR holds the outcome of the connect, 0 when
      // it worked.
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0) return fail(systemError(error));
      if (!useTLS_) {
        {
          std::lock_guard lock(mutex_);
          state_ = State::open;
        }
        deliver(Event::openCompleted);
        return armFor(EPOLLIN);
      }
      {
        std::lock_guard lock(mutex_);
        ssl_ = SSL_new(tlsContext());
        if (ssl_ == nullptr) return fail(tlsError("cannot create a TLS session"));
        unsigned char address[16];
        const bool literal = ::inet_pton(AF_INET, host_.c_str(), address) == 1 ||
                             ::inet_pton(AF_INET6, host_.c_str(), address) == 1;
        // Server name indication, for names only; the macro form casts in C style.
        if (!literal) {
          SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host_.c_str()));
        }
        // SSL_set_fd() does not take ownership, so SSL_free() in the destructor leaves the
        // descriptor open for the loop to close.
        SSL_set_fd(ssl_, fd_);
        SSL_set_connect_state(ssl_);
        state_ = State::handshaking;
      }
      return continueHandshake();
    }
    case State::handshaking: return continueHandshake();
    case State::open: {
      deliver(Event::hasBytesAvailable);
      bool pending = false;
      {
        std::lock_guard lock(mutex_);
        pending = state_ == State::open && ssl_ != nullptr && SSL_pending(ssl_) > 0;
      }
      // TLS may hold decrypted bytes that no readiness will announce.
      if (pending) return queue_->async([self = shared_from_this()] { self->ready(); });
      return armFor(EPOLLIN);
    }
    default: return;
  }
}

// Pushes the handshake as far as the socket allows. TLS may need to read or to write next, so the
// direction OpenSSL asks for decides which readiness is awaited; ready() then calls this again.
void SocketStream::continueHandshake() {
  int result;
  int error;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::handshaking) return;
    result = SSL_do_handshake(ssl_);
    error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
    if (result == 1) state_ = State::open;
  }
  if (result == 1) {
    deliver(Event::openCompleted);
    return armFor(EPOLLIN);
  }
  if (error == SSL_ERROR_WANT_READ) return armFor(EPOLLIN);
  if (error == SSL_ERROR_WANT_WRITE) return armFor(EPOLLOUT);
  fail(tlsError("TLS handshake failed"));
}

void SocketStream::deliver(Event event) {
  if (handler_) handler_(event);
  // A read during the event may have met the end or an error.
  bool ended = false;
  std::optional<NetworkError> error;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::closed) return;
    // Both checks need an open state and move it to ended, so at most one final event goes out,
    // and a recorded end wins over an error. The armFor() that follows in ready() then returns
    // without watching.
    if (event == Event::hasBytesAvailable && endSeen_ && state_ == State::open) {
      state_ = State::ended;
      ended = true;
    }
    if (event == Event::hasBytesAvailable && error_ && state_ == State::open) {
      state_ = State::ended;
      error = error_;
    }
  }
  if (error && handler_) return handler_(Event::errorOccurred);
  if (ended && handler_) handler_(Event::endEncountered);
}

void SocketStream::fail(NetworkError error) {
  {
    std::lock_guard lock(mutex_);
    // The first failure wins: a stream that has ended or been closed keeps its error and sends no
    // second event.
    if (state_ == State::closed || state_ == State::ended) return;
    error_ = std::move(error);
    state_ = State::ended;
  }
  if (handler_) handler_(Event::errorOccurred);
}

long SocketStream::read(std::uint8_t* buffer, std::size_t capacity) {
  std::lock_guard lock(mutex_);
  if (state_ != State::open || fd_ < 0) return 0;
  long count;
  if (ssl_ != nullptr) {
    count = SSL_read(ssl_, buffer, static_cast<int>(capacity));
    if (count <= 0) {
      const int error = SSL_get_error(ssl_, static_cast<int>(count));
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
      // This is the peer's orderly TLS close. A connection dropped without it counts as an error,
      // since the data may have been cut short.
      if (error == SSL_ERROR_ZERO_RETURN) {
        endSeen_ = true;
      } else {
        error_ = tlsError("TLS read failed");
      }
      return 0;
    }
    return count;
  }
  count = ::read(fd_, buffer, capacity);
  if (count > 0) return count;
  if (count == 0) {
    endSeen_ = true;
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    error_ = systemError(errno);
  }
  return 0;
}

long SocketStream::write(const std::uint8_t* bytes, std::size_t length) {
  std::lock_guard lock(mutex_);
  // An ended stream still takes writes, because a peer may shut down its sending half and go on
  // reading.
  if ((state_ != State::open && state_ != State::ended) || fd_ < 0) return -1;
  if (length == 0) return 0;
  if (ssl_ != nullptr) {
    SigpipeGuard guard;
    // SSL_write() takes an int, so a 3 GiB request is offered as 1 GiB (1 << 30); the return value
    // tells the caller what is left.
    const int written = SSL_write(ssl_, bytes, static_cast<int>(std::min<std::size_t>(length, 1 << 30)));
    if (written > 0) return written;
    const int error = SSL_get_error(ssl_, written);
    if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) return 0;
    // The failure is reported as a bare -1, so its queued details are dropped here rather than
    // blamed for a later TLS error.
    ERR_clear_error();
    return -1;
  }
  // MSG_NOSIGNAL does for plain sockets what SigpipeGuard does for TLS.
  const long written = ::send(fd_, bytes, length, MSG_NOSIGNAL);
  if (written >= 0) return written;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

bool SocketStream::waitForSpace(std::chrono::milliseconds timeout) {
  int fd;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::closed || fd_ < 0) return false;
    fd = fd_;
  }
  // The poll runs without the mutex, so other threads can read, write or close() during the wait.
  pollfd wanted{fd, POLLOUT, 0};
  return ::poll(&wanted, 1, static_cast<int>(timeout.count())) > 0 && (wanted.revents & POLLOUT) != 0;
}

void SocketStream::close() {
  std::lock_guard lock(mutex_);
  state_ = State::closed;
  // Just shuts the connection down; the descriptor stays open until the destructor, so a thread
  // still polling it in waitForSpace() cannot meet a reused number.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::optional<NetworkError> SocketStream::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::optional<ServerTrust> SocketStream::peerTrust() const {
  std::lock_guard lock(mutex_);
  if (ssl_ == nullptr) return std::nullopt;
  // The chain is borrowed from the session, so it is not freed here; it is read under the mutex
  // and copied out as DER.
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl_);
  if (chain == nullptr) return std::nullopt;
  ServerTrust trust;
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    X509* certificate = sk_X509_value(chain, i);
    // Called with null, i2d_X509() returns just the length. The second call writes the bytes and
    // advances the pointer it is given, hence the separate cursor.
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0) continue;
    std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
    unsigned char* cursor = der.data();
    i2d_X509(certificate, &cursor);
    trust.certificates.push_back(std::move(der));
  }
  return trust;
}

}  // namespace platform::net
