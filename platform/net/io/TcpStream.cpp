/*
 * Drives one TCP connection, plain or with TLS, from name lookup to teardown as a state machine on
 * the network loop's thread. Control runs from start through resolved, tryNextAddress and
 * finishTcpConnect, with a TLS handshake if asked for, to becomeOpen; from there socket events
 * lead to readSome and flushWrites. Other threads may queue writes, pause reading or disconnect:
 * they touch the members under mutex_ or an atomic flag, and post the rest to the loop. Errors end
 * in fail and a disconnect ends in teardown; both close the socket and complete the writes still
 * queued.
 */
#include "platform/net/io/TcpStream.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

namespace platform::net {

namespace {

// Reserves, once per process, the slot in which an SSL object carries its TcpStream. startTls
// fills it and verifyCallback reads it back.
int streamIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// TLS 1.2 at least, partial writes, an unexpected EOF read as a plain end.
SSL_CTX* clientContext() {
  // One context serves all client sessions. Partial writes let SSL_write report progress that
  // flushWrites records as an offset, and the moving-buffer mode lifts OpenSSL's demand that a
  // retry pass the same pointer. With SSL_VERIFY_PEER a refusal by the verify callback ends the
  // handshake.
  static SSL_CTX* context = [] {
    SSL_CTX* created = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(created, TLS1_2_VERSION);
    SSL_CTX_set_options(created, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(created, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_verify(created, SSL_VERIFY_PEER, nullptr);
    return created;
  }();
  return context;
}

// A TLS write goes through write(2), which raises SIGPIPE on a closed socket;
// the signal is held back on this thread and swallowed.
class SigpipeGuard {
public:
  SigpipeGuard() { pthread_sigmask(SIG_BLOCK, &pipeSignal(), &previous_); }
  ~SigpipeGuard() {
    const timespec none{0, 0};
    // A zero timeout makes this a poll: it takes a pending SIGPIPE and stops once none is left. It
    // has to come before the old mask returns, or the pending signal would be delivered at that
    // moment.
    while (sigtimedwait(&pipeSignal(), nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
  static const sigset_t& pipeSignal() {
    static const sigset_t set = [] {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      return pipe;
    }();
    return set;
  }
  sigset_t previous_;
};

NetworkError systemError(NetworkError::Kind kind, int code) { return NetworkError{kind, code, std::strerror(code)}; }

// Accepts IPv4 and IPv6 text; the 16 bytes hold the longer of the two. The answer decides whether
// start needs a resolver thread and whether startTls sends a server name, which TLS defines for
// host names and not for addresses.
bool isIPLiteral(const std::string& host) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::vector<std::uint8_t> derOf(X509* cert) {
  // The first call, without a buffer, just measures. The second writes the bytes and advances the
  // pointer it is given, so it gets a separate cursor. A certificate that cannot be encoded gives
  // an empty vector.
  int length = i2d_X509(cert, nullptr);
  if (length <= 0) return {};
  std::vector<std::uint8_t> der(static_cast<std::size_t>(length));
  unsigned char* cursor = der.data();
  i2d_X509(cert, &cursor);
  return der;
}

}  // namespace

// The constructor is private, which rules out make_shared. The stream must be owned by a
// shared_ptr from the start, as the posted work relies on shared_from_this and weak_from_this.
std::shared_ptr<TcpStream> TcpStream::make(EventHandler handler) {
  return std::shared_ptr<TcpStream>(new TcpStream(std::move(handler)));
}

TcpStream::~TcpStream() {
  // closeSocket leaves null and -1 behind, so a stream that was already closed releases nothing
  // twice.
  if (ssl_ != nullptr) SSL_free(ssl_);
  if (fd_ >= 0) ::close(fd_);
}

void TcpStream::emit(StreamEvent event) {
  // disconnected_ is set on the caller's thread before teardown runs, so events that arise in
  // between are held back here.
  if (disconnected_ && event.kind != StreamEvent::Kind::cancelled) return;
  if (handler_) handler_(std::move(event));
}

void TcpStream::connect(StreamOptions options) {
  {
    std::lock_guard lock(mutex_);
    // The first call of connect or adopt wins and later ones are ignored. The flag is set under
    // the lock because the two may be called from different threads.
    if (connectCalled_ || disconnected_) return;
    connectCalled_ = true;
  }
  loop_.post([self = shared_from_this(), options = std::move(options)]() mutable {
    self->options_ = std::move(options);
    self->start();
  });
}

void TcpStream::adopt(int socket) {
  {
    std::lock_guard lock(mutex_);
    // The stream owns the socket from the call on, so one it cannot use is closed rather than
    // handed back.
    if (connectCalled_ || disconnected_) {
      ::close(socket);
      return;
    }
    connectCalled_ = true;
  }
  loop_.post([self = shared_from_this(), socket] {
    if (self->disconnected_) {
      ::close(socket);
      return;
    }
    self->fd_ = socket;
    int one = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Watched without any interest at first; updateInterest, called from becomeOpen, turns reading
    // on after `connected` has been emitted. No TLS session is made on this path, so the
    // connection is plain.
    self->interest_ = 0;
    self->loop_.watch(socket, self->interest_, [weak = self->weak_from_this()](std::uint32_t events) {
      if (auto stream = weak.lock()) stream->onSocketEvent(events);
    });
    self->becomeOpen();
  });
}

void TcpStream::start() {
  if (disconnected_) return;
  // One timer spans lookup, TCP connect and TLS handshake, since on success it is cancelled in
  // becomeOpen. A timeout of zero or less means no limit.
  if (options_.connectTimeout.count() > 0) {
    timeout_ = loop_.addTimer(options_.connectTimeout, [weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        // The timer has fired, so its id is dropped first; otherwise fail would try to cancel it.
        self->timeout_.reset();
        self->fail(NetworkError{NetworkError::Kind::timedOut, ETIMEDOUT, "the connection timed out"});
      }
    });
  }
  state_ = State::resolving;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  const std::string port = std::to_string(options_.port);
  // A numeric address needs no lookup, so this getaddrinfo call does not block and can run on the
  // network thread. A failure counts as an invalid address, not as a resolution error.
  if (isIPLiteral(options_.host)) {
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int status = ::getaddrinfo(options_.host.c_str(), port.c_str(), &hints, &found);
    if (status != 0) {
      resolved(nullptr, NetworkError{NetworkError::Kind::invalidAddress, status, ::gai_strerror(status)});
    } else {
      resolved(std::shared_ptr<addrinfo>(found, ::freeaddrinfo), std::nullopt);
    }
    return;
  }
  // Resolution blocks, so it runs beside the network thread.
  std::thread([weak = weak_from_this(), host = options_.host, port, hints, &loop = loop_] {
    ::pthread_setname_np(::pthread_self(), "talvik.resolve");
    addrinfo* found = nullptr;
    int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    // A shared_ptr built from a null pointer still runs its custom deleter, hence the null check
    // for a lookup that found nothing.
    std::shared_ptr<addrinfo> addresses(found, [](addrinfo* a) {
      if (a) ::freeaddrinfo(a);
    });
    // The result goes back to the network thread, where the state may be touched. The weak pointer
    // means a slow lookup does not keep an abandoned stream alive.
    loop.post([weak, addresses, status] {
      auto self = weak.lock();
      if (!self) return;
      if (status != 0) {
        self->resolved(nullptr, NetworkError{NetworkError::Kind::resolution, status, ::gai_strerror(status)});
      } else {
        self->resolved(addresses, std::nullopt);
      }
    });
  }).detach();
}

void TcpStream::resolved(std::shared_ptr<addrinfo> addresses, std::optional<NetworkError> error) {
  // A timeout or a disconnect may have ended the stream while the lookup ran; its late answer is
  // then ignored.
  if (state_ != State::resolving) return;
  if (error) return fail(*error);
  addresses_ = std::move(addresses);
  nextAddress_ = addresses_.get();
  state_ = State::connecting;
  tryNextAddress();
}

void TcpStream::tryNextAddress() {
  while (nextAddress_ != nullptr) {
    addrinfo* address = nextAddress_;
    // The cursor moves on before the attempt, so a failure here or later in finishTcpConnect
    // carries on with the following address. It points into the list addresses_ owns, which must
    // therefore outlive the attempts.
    nextAddress_ = address->ai_next;
    fd_ = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
    if (fd_ < 0) {
      lastConnectError_ = systemError(NetworkError::Kind::connection, errno);
      continue;
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Runs before connect, so that options which affect the TCP handshake take effect.
    if (options_.configureSocket) options_.configureSocket(fd_);
    // A connect that succeeds at once takes the same path as one in progress: the socket becomes
    // writable and finishTcpConnect reads the result.
    if (::connect(fd_, address->ai_addr, address->ai_addrlen) == 0 || errno == EINPROGRESS) {
      interest_ = EPOLLOUT;
      loop_.watch(fd_, interest_, [weak = weak_from_this()](std::uint32_t events) {
        if (auto self = weak.lock()) self->onSocketEvent(events);
      });
      return;
    }
    lastConnectError_ = systemError(NetworkError::Kind::connection, errno);
    closeSocket();
  }
  // The error of the last address tried is the one reported. If the first of two is refused and
  // the second is unreachable, the handler sees the unreachable error.
  fail(lastConnectError_.value_or(NetworkError{NetworkError::Kind::connection, 0, "no address to connect to"}));
}

void TcpStream::onSocketEvent(std::uint32_t events) {
  switch (state_) {
    case State::connecting: return finishTcpConnect();
    case State::handshaking: return continueHandshake();
    case State::open:
      if (!reading_ && (events & (EPOLLHUP | EPOLLERR))) {
        // The peer is gone both ways: pending writes fail, otherwise stop listening.
        bool pending;
        {
          std::lock_guard lock(mutex_);
          pending = !writes_.empty();
        }
        if (pending) return flushWrites();
        loop_.unwatch(fd_);
        return;
      }
      // A paused stream still reads what a peer that is gone left behind: the
      // hang-up is reported every round until then.
      if (events & (EPOLLHUP | EPOLLERR)) hungUp_ = true;
      // A posted read comes this round anyway; one turn per round is fair.
      if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && !heldBytesReadPosted_) readAvailable();
      // Reading may have failed the stream and closed its socket, so the state is looked at again
      // before writing.
      if (state_ == State::open && (events & EPOLLOUT)) flushWrites();
      return;
    default: return;
  }
}

void TcpStream::finishTcpConnect() {
  int error = 0;
  socklen_t length = sizeof error;
  ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
  // The attempt is still under way, so the watch stays and a later event asks again.
  if (error == EINPROGRESS || error == EALREADY) return;
  if (error != 0) {
    lastConnectError_ = systemError(NetworkError::Kind::connection, error);
    closeSocket();
    return tryNextAddress();
  }
  // The remaining addresses are of no use once one has connected. The cursor is cleared along with
  // the list because it points into it.
  addresses_.reset();
  nextAddress_ = nullptr;
  if (options_.useTLS) return startTls();
  becomeOpen();
}

// Replaces OpenSSL's own chain check and runs inside SSL_do_handshake. It collects the
// certificates as DER, the server's own first and then the others it sent: a leaf with one
// intermediate gives two entries. If options_.verifyTrust is set, its answer alone decides;
// otherwise the trust is evaluated for the host. A refusal is kept in verifyError_, which
// continueHandshake reports instead of OpenSSL's general error.
int TcpStream::verifyCallback(x509_store_ctx_st* storeContext, void*) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(storeContext, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* stream = static_cast<TcpStream*>(SSL_get_ex_data(ssl, streamIndex()));
  ServerTrust trust;
  if (X509* leaf = X509_STORE_CTX_get0_cert(storeContext)) trust.certificates.push_back(derOf(leaf));
  if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_untrusted(storeContext)) {
    for (int i = 0; i < sk_X509_num(chain); ++i) {
      X509* cert = sk_X509_value(chain, i);
      // The chain the peer sent can contain the leaf itself, which is already in the list.
      if (X509_cmp(cert, X509_STORE_CTX_get0_cert(storeContext)) != 0) trust.certificates.push_back(derOf(cert));
    }
  }
  if (stream->options_.verifyTrust) {
    if (stream->options_.verifyTrust(trust)) return 1;
    stream->verifyError_ = NetworkError{NetworkError::Kind::tls, 0, "the server's certificate was refused"};
    return 0;
  }
  stream->verifyError_ = trust.evaluate(stream->options_.host);
  return stream->verifyError_ ? 0 : 1;
}

void TcpStream::startTls() {
  ssl_ = SSL_new(clientContext());
  if (ssl_ == nullptr) return fail(*lastTlsError("cannot create a TLS session"));
  // Installed here and not in clientContext because verifyCallback is a private member, out of
  // reach of that free function. The static makes it happen once for the shared context.
  static const bool verifierInstalled = [] {
    SSL_CTX_set_cert_verify_callback(clientContext(), &TcpStream::verifyCallback, nullptr);
    return true;
  }();
  (void)verifierInstalled;
  // Must precede the handshake, as the verify callback finds its stream through this slot.
  SSL_set_ex_data(ssl_, streamIndex(), this);
  if (!isIPLiteral(options_.host)) {
    // Server name indication; the macro form casts in C style.
    SSL_ctrl(ssl_, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(options_.host.c_str()));
  }
  SSL_set_fd(ssl_, fd_);
  SSL_set_read_ahead(ssl_, tuning_.tlsReadAhead ? 1 : 0);
  SSL_set_connect_state(ssl_);
  state_ = State::handshaking;
  continueHandshake();
}

std::optional<NetworkError> TcpStream::lastTlsError(const char* what) {
  unsigned long code = ERR_get_error();
  // Takes the oldest error and clears the rest of this thread's queue. SSL_get_error looks at that
  // queue too, so leftovers could be mistaken for the result of a later TLS call.
  ERR_clear_error();
  std::string message = what;
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    message += std::string(": ") + buffer;
  }
  return NetworkError{NetworkError::Kind::tls, static_cast<int>(ERR_GET_REASON(code)), message};
}

void TcpStream::continueHandshake() {
  int result = SSL_do_handshake(ssl_);
  if (result == 1) return becomeOpen();
  int error = SSL_get_error(ssl_, result);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    std::uint32_t wanted = error == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT;
    // The handshake alternates between sending and receiving. The socket is first watched for
    // EPOLLOUT; once the client's hello is out and OpenSSL wants the reply, the interest changes
    // to EPOLLIN.
    if (wanted != interest_) loop_.modify(fd_, interest_ = wanted);
    return;
  }
  if (verifyError_) return fail(*verifyError_);
  fail(*lastTlsError("TLS handshake failed"));
}

void TcpStream::becomeOpen() {
  if (timeout_) {
    loop_.cancelTimer(*timeout_);
    timeout_.reset();
  }
  state_ = State::open;
  if (ssl_ == nullptr) {
    // A TLS session is not safe to write from one thread while another reads it.
    std::lock_guard lock(mutex_);
    // From here on other threads may send directly. Writes queued before the connection opened
    // still go first, since a direct send requires an empty queue.
    directFd_ = fd_;
  }
  emit({StreamEvent::Kind::connected, {}, std::nullopt});
  // The handler has just run, so the state is checked again before the socket is used.
  if (state_ != State::open) return;
  updateInterest();
  flushWrites();
  // TLS may already hold application data that came with the handshake.
  if (state_ == State::open && tlsHoldsBytes()) readAvailable();
}

void TcpStream::updateInterest() {
  if (fd_ < 0) return;
  // Reads are wanted unless the peer has closed, the owner has paused or the burst timer is
  // running; writability is wanted just while something is queued, as an idle socket is nearly
  // always writable and would wake the loop for nothing.
  std::uint32_t wanted = mayRead() && !readPause_ ? static_cast<std::uint32_t>(EPOLLIN) : 0U;
  {
    std::lock_guard lock(mutex_);
    if (!writes_.empty()) wanted |= EPOLLOUT;
  }
  if (wanted != interest_) loop_.modify(fd_, interest_ = wanted);
}

void TcpStream::readAvailable() {
  switch (readSome()) {
    case ReadTurn::nothing: return;
    case ReadTurn::drained: return noteRead();
    case ReadTurn::cut:
      // The rest is already here: it is read in the loop's next round, with
      // no burst pause before it.
      lastRead_ = std::chrono::steady_clock::now();
      return readHeldBytesLater();
  }
}

TcpStream::ReadTurn TcpStream::readSome() {
  // Allocated at the first read and reused, without zeroing 64 KiB that a read overwrites anyway.
  // Each event gets its own copy of the bytes.
  if (!readBuffer_) readBuffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(maxReadSize);
  std::uint8_t* buffer = readBuffer_.get();
  bool received = false;
  std::size_t budget = tuning_.turnBytes;
  // With the default tuning a turn may take 16 × 64 KiB, that is 1 MiB, so on a plain socket 16
  // full reads use up the byte budget.
  int readsLeft = tuning_.turnReads;
  // Streams ready in the same round of the loop share its time.
  const auto turnEnds = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::nanoseconds>(tuning_.turnTime * loop_.turnShare());
  const auto outcome = [&received] { return received ? ReadTurn::drained : ReadTurn::nothing; };
  while (state_ == State::open && mayRead() && !disconnected_) {
    // Every turn reads at least once.
    if (received && (budget == 0 || readsLeft <= 0 || std::chrono::steady_clock::now() >= turnEnds)) {
      // A turn that took the last of it is over as one that found no more is:
      // a TLS read gives one record and cannot tell it was the last.
      return moreToRead() ? ReadTurn::cut : ReadTurn::drained;
    }
    --readsLeft;
    long count;
    if (ssl_ != nullptr) {
      count = SSL_read(ssl_, buffer, static_cast<int>(maxReadSize));
      if (count <= 0) {
        int error = SSL_get_error(ssl_, static_cast<int>(count));
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return outcome();
        if (error == SSL_ERROR_ZERO_RETURN)
          count = 0;
        else if (error == SSL_ERROR_SYSCALL && errno != 0 && errno != EAGAIN)
          return failReading(systemError(NetworkError::Kind::io, errno));
        else
          return failReading(*lastTlsError("TLS read failed"));
      }
    } else {
      count = ::read(fd_, buffer, maxReadSize);
      if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return outcome();
        return failReading(systemError(NetworkError::Kind::io, errno));
      }
    }
    if (count == 0) {
      // An end of stream stops reading but leaves the socket open, so queued and later writes can
      // still go out.
      reading_ = false;
      updateInterest();
      emit({StreamEvent::Kind::peerClosed, {}, std::nullopt});
      return ReadTurn::nothing;
    }
    received = true;
    // Clamped because the last read may exceed what is left of the budget, and the unsigned value
    // would wrap around.
    budget -= std::min(budget, static_cast<std::size_t>(count));
    emit({StreamEvent::Kind::received, std::vector<std::uint8_t>(buffer, buffer + count), std::nullopt});
    // A short read means the socket was emptied, which saves a further call that would return
    // EAGAIN. A TLS read is bounded by its record, so its size says nothing of the kind.
    if (ssl_ == nullptr && static_cast<std::size_t>(count) < maxReadSize) return ReadTurn::drained;
  }
  return outcome();
}

bool TcpStream::tlsHoldsBytes() const {
  return ssl_ != nullptr && (SSL_pending(ssl_) > 0 || SSL_has_pending(ssl_) == 1);
}

bool TcpStream::moreToRead() const {
  if (tlsHoldsBytes()) return true;
  int queued = 0;
  return ::ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0;
}

// A plain socket with more to read stays readable; bytes OpenSSL already
// took from the socket do not make it readable again.
void TcpStream::readHeldBytesLater() {
  // The flag keeps a single read posted at a time, and onSocketEvent skips its own read while it
  // is set.
  if (heldBytesReadPosted_ || !tlsHoldsBytes()) return;
  heldBytesReadPosted_ = true;
  loop_.post([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    self->heldBytesReadPosted_ = false;
    // A paused stream reads when its pause ends.
    if (self->state_ == State::open && !self->readPause_) self->readAvailable();
  });
}

TcpStream::ReadTurn TcpStream::failReading(NetworkError error) {
  fail(std::move(error));
  return ReadTurn::nothing;
}

void TcpStream::noteRead() {
  const auto delay = options_.burstReadDelay;
  if (delay.count() <= 0 || readPause_ || state_ != State::open || !reading_) return;
  const auto now = std::chrono::steady_clock::now();
  // With a delay of 5 ms, data 8 ms after the previous read counts as a burst and pauses reading
  // for 5 ms, so that more arrives per read; data 12 ms after it does not. A single message is
  // thus read without delay.
  const bool inBurst = now - lastRead_ < 2 * delay;
  lastRead_ = now;
  if (!inBurst) return;
  readPause_ = loop_.addTimer(delay, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->resumeReading();
  });
  updateInterest();
}

void TcpStream::resumeReading() {
  readPause_.reset();
  if (state_ != State::open) return;
  updateInterest();
  // What came meanwhile is read now rather than after one more wait.
  readAvailable();
}

void TcpStream::setReadingPaused(bool paused) {
  // Set at once, so a reading turn under way stops before its next read; the posted part brings
  // the watched events in line. It looks at the flag afresh, so a quick pause and resume ends with
  // the latest value.
  readingPaused_ = paused;
  loop_.post([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->applyReadingPause();
  });
}

void TcpStream::applyReadingPause() {
  if (state_ != State::open) return;
  updateInterest();
  // Bytes OpenSSL took from the socket before the pause do not make it readable again.
  if (mayRead() && !readPause_ && !heldBytesReadPosted_ && tlsHoldsBytes()) readAvailable();
}

void TcpStream::write(std::vector<std::uint8_t> bytes, WriteCompletion completion) {
  writeAndShelve(std::move(bytes), std::move(completion), nullptr);
}

std::size_t TcpStream::queuedBytes() const {
  std::lock_guard lock(mutex_);
  return queuedBytes_;
}

void TcpStream::writeAndShelve(std::vector<std::uint8_t> bytes, WriteCompletion completion,
                               const std::shared_ptr<WriteBufferShelf>& shelf) {
  std::optional<NetworkError> failure;
  bool wakeLoop = false;
  bool sent = false;
  bool backedUp = false;
  PendingWrite pending{std::move(bytes), 0, std::move(completion), nullptr};
  {
    std::lock_guard lock(mutex_);
    if (disconnected_) return;
    // The front write does not count towards the limit, so one large message being sent cannot
    // fail the stream by itself. With 8 MB unsent in front and 1 MB behind it, 1 MB is compared.
    if (!failure_ && !writes_.empty() && queuedBytes_ - writes_.front().unsent() >= maxQueuedBytes) {
      // Recorded right here, so further writes are refused before the posted fail has run.
      failure_ = backedUpError();
      backedUp = true;
    }
    failure = failure_;
    if (!failure) {
      // Sent under the lock: nothing may overtake it, and the socket stays open meanwhile.
      sent = writes_.empty() && directFd_ >= 0 && sendNow(pending);
      // sendNow may have sent a part: if 300 of 1000 bytes went out, the offset is 300 and 700 are
      // added to queuedBytes_.
      if (!sent) {
        queuedBytes_ += pending.unsent();
        pending.shelf = shelf;
        writes_.push_back(std::move(pending));
        wakeLoop = !flushPosted_;
        flushPosted_ = true;
      }
    }
  }
  if (backedUp) loop_.post([self = shared_from_this(), error = *failure] { self->fail(error); });
  if (failure) {
    if (pending.completion) {
      // Posted rather than called, so the completion runs on the network thread and outside the
      // caller's write.
      loop_.post([completion = std::move(pending.completion), failure] { completion(failure); });
    }
    return;
  }
  if (sent && shelf) shelf->keep(std::move(pending.bytes));
  if (sent && pending.completion)
    loop_.post([completion = std::move(pending.completion)] { completion(std::nullopt); });
  if (wakeLoop) postFlush();
}

bool TcpStream::sendNow(PendingWrite& pending) {
  const auto written = ::send(directFd_, pending.bytes.data(), pending.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  // An error is not reported here; the write is queued and flushWrites meets the socket's
  // condition on the network thread.
  if (written < 0) return false;
  pending.offset = static_cast<std::size_t>(written);
  return pending.offset == pending.bytes.size();
}

void TcpStream::postFlush() {
  loop_.post([self = shared_from_this()] {
    {
      std::lock_guard lock(self->mutex_);
      // Cleared before flushing, so a write that arrives during the flush posts another one. Until
      // then, ten writes share a single posted flush.
      self->flushPosted_ = false;
    }
    // Before the connection opens the writes just stay queued; becomeOpen flushes them.
    if (self->state_ == State::open) {
      self->flushWrites();
      if (self->state_ == State::open) self->updateInterest();
    }
  });
}

void TcpStream::flushWrites() {
  constexpr int maxBatch = 64;
  for (;;) {
    iovec vectors[maxBatch];
    int batch = 0;
    {
      std::lock_guard lock(mutex_);
      for (auto& pending : writes_) {
        // sendmsg can gather up to 64 writes, while SSL_write takes one buffer. The pointers stay
        // valid after the lock is released: adding to the end of a deque does not move its
        // elements, and they are removed on this thread.
        if (batch == maxBatch || (ssl_ != nullptr && batch == 1)) break;
        vectors[batch].iov_base = pending.bytes.data() + pending.offset;
        vectors[batch].iov_len = pending.bytes.size() - pending.offset;
        ++batch;
      }
    }
    if (batch == 0) return updateInterest();

    long written;
    if (ssl_ != nullptr) {
      SigpipeGuard guard;
      written =
          vectors[0].iov_len == 0 ? 0 : SSL_write(ssl_, vectors[0].iov_base, static_cast<int>(vectors[0].iov_len));
      if (written <= 0 && vectors[0].iov_len > 0) {
        int error = SSL_get_error(ssl_, static_cast<int>(written));
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) return updateInterest();
        return fail(*lastTlsError("TLS write failed"));
      }
    } else {
      msghdr message{};
      message.msg_iov = vectors;
      message.msg_iovlen = static_cast<std::size_t>(batch);
      written = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
      if (written < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return updateInterest();
        return fail(systemError(NetworkError::Kind::io, errno));
      }
    }

    std::vector<PendingWrite> done;
    {
      std::lock_guard lock(mutex_);
      auto remaining = static_cast<std::size_t>(written);
      // Spreads the count over the queue. With 100, 50 and 30 bytes queued and 120 written, the
      // first write is done, the second gets offset 20 and queuedBytes_ falls from 180 to 60. An
      // empty write has nothing left and completes as soon as it is at the front.
      queuedBytes_ -= remaining;
      while (!writes_.empty()) {
        auto& front = writes_.front();
        std::size_t left = front.bytes.size() - front.offset;
        if (remaining < left) {
          front.offset += remaining;
          break;
        }
        remaining -= left;
        done.push_back(std::move(front));
        writes_.pop_front();
      }
    }
    // Completions run without the lock, because they may call write, which takes it.
    for (auto& write : done) {
      // Back on the shelf first, so that a write the completion makes can use it.
      if (write.shelf) write.shelf->keep(std::move(write.bytes));
      if (write.completion) write.completion(std::nullopt);
    }
    if (state_ != State::open) return;
  }
}

void TcpStream::fail(NetworkError error) {
  if (state_ == State::failed || state_ == State::closed) return;
  // Set before anything else, so a second failure raised by the steps below returns at once.
  state_ = State::failed;
  if (timeout_) {
    loop_.cancelTimer(*timeout_);
    timeout_.reset();
  }
  closeSocket();
  std::deque<PendingWrite> dropped;
  {
    std::lock_guard lock(mutex_);
    // Kept for later writes, which complete with this error. A write that slipped in after the
    // socket was closed is in the queue swapped out here, so it gets the error as well.
    failure_ = error;
    dropped.swap(writes_);
    queuedBytes_ = 0;
  }
  emit({StreamEvent::Kind::failed, {}, error});
  for (auto& pending : dropped) {
    if (pending.completion) pending.completion(error);
  }
}

void TcpStream::closeSocket() {
  if (readPause_) {
    loop_.cancelTimer(*readPause_);
    readPause_.reset();
  }
  {
    std::lock_guard lock(mutex_);
    // Comes first and under the lock: a direct send in progress finishes, and none can start on a
    // descriptor that is about to be closed and may be reused.
    directFd_ = -1;
  }
  if (ssl_ != nullptr) {
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  if (fd_ >= 0) {
    loop_.unwatch(fd_);
    ::close(fd_);
    fd_ = -1;
    interest_ = 0;
  }
}

void TcpStream::disconnect() {
  {
    std::lock_guard lock(mutex_);
    if (disconnected_) return;
    // Set under the lock, so a write on another thread either gets in before it, and is cancelled
    // by teardown if still queued, or sees it and is dropped.
    disconnected_ = true;
  }
  loop_.post([self = shared_from_this()] { self->teardown(); });
}

void TcpStream::teardown() {
  if (timeout_) {
    loop_.cancelTimer(*timeout_);
    timeout_.reset();
  }
  closeSocket();
  // A stream that had already failed passes through here too and still gets its `cancelled` event.
  state_ = State::closed;
  std::deque<PendingWrite> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(writes_);
    queuedBytes_ = 0;
  }
  const NetworkError cancelled{NetworkError::Kind::cancelled, ECANCELED, "the connection was closed"};
  for (auto& pending : dropped) {
    if (pending.completion) pending.completion(cancelled);
  }
  // Posted once more so that `cancelled` never reaches anyone inside their own disconnect().
  loop_.post([self = shared_from_this()] {
    self->emit({StreamEvent::Kind::cancelled, {}, std::nullopt});
    // Releases whatever the handler captured; a handler that holds the stream would otherwise keep
    // both alive.
    self->handler_ = nullptr;
  });
}

}  // namespace platform::net
