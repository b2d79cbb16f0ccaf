/*
 * Runs transfers on libcurl's multi-socket interface, with an IoLoop supplying socket events and
 * timers. add() leads to start(), which puts an easy handle on the multi handle; libcurl then says
 * through onSocket and onTimer what it waits for, and events and time-outs go back to it through
 * act(). After each such call readFinished() collects the transfers that ended, reports them and
 * returns their handles to the spare list. The maps, timers and spare handles have no lock, so
 * they must be touched on the serving thread only.
 */
#include "platform/net/session/TransferLoop.hpp"

#include <curl/curl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "platform/net/session/CurlHandle.hpp"
#include "platform/net/session/CurlTransfer.hpp"

namespace platform::net {

namespace {

// Caps the idle handles kept for reuse, not the transfers that may run at once.
constexpr std::size_t maximumSpareHandles = 16;

std::uint32_t epollInterest(int what) {
  switch (what) {
    case CURL_POLL_IN: return EPOLLIN;
    case CURL_POLL_OUT: return EPOLLOUT;
    case CURL_POLL_INOUT: return EPOLLIN | EPOLLOUT;
    default: return 0;
  }
}

// A hang-up is passed on as readable, so that libcurl reads and finds the end of the stream
// itself. EPOLLIN with EPOLLHUP gives just CURL_CSELECT_IN.
int curlEvents(std::uint32_t events) {
  int mask = 0;
  if ((events & (EPOLLIN | EPOLLHUP | EPOLLRDHUP)) != 0) mask |= CURL_CSELECT_IN;
  if ((events & EPOLLOUT) != 0) mask |= CURL_CSELECT_OUT;
  if ((events & EPOLLERR) != 0) mask |= CURL_CSELECT_ERR;
  return mask;
}

}  // namespace

TransferLoop& TransferLoop::shared() {
  // Never deleted, so no destructor runs at process exit while callbacks still hold `this`. If the
  // constructor throws, the next call tries again.
  static TransferLoop* loop = new TransferLoop();
  return *loop;
}

TransferLoop::TransferLoop() : loop_(IoLoop::shared()) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("cannot initialise libcurl");
  multi_ = curl_multi_init();
  if (multi_ == nullptr) throw std::runtime_error("cannot create the libcurl multi handle");
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &TransferLoop::onSocket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &TransferLoop::onTimer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

void TransferLoop::add(std::shared_ptr<CurlTransfer> transfer) {
  // The lambda that runs at once can borrow the transfer; the posted one runs later and has to own
  // it. The move comes only after runIfIdle() has declined.
  if (loop_.runIfIdle([&] { start(transfer); })) return;
  loop_.post([this, transfer = std::move(transfer)] { start(transfer); });
}

void TransferLoop::cancel(std::shared_ptr<CurlTransfer> transfer) {
  if (loop_.runIfIdle([&] { stop(transfer); })) return;
  loop_.post([this, transfer = std::move(transfer)] { stop(transfer); });
}

void TransferLoop::start(const std::shared_ptr<CurlTransfer>& transfer) {
  if (transfer->cancelRequested()) return transfer->fail(CurlTransfer::cancellation());
  auto handle = spareHandle();
  if (!handle) return transfer->fail(NetworkError{NetworkError::Kind::io, 0, "cannot create a transfer"});
  if (auto error = transfer->attach(*handle)) {
    // The handle is not in running_ yet, so it goes back to the spares directly and not through
    // failAndRecycle().
    transfer->fail(std::move(*error));
    return recycle(std::move(handle));
  }
  trackSockets(*handle);
  void* easy = handle->easy();
  // libcurl asks for an immediate time-out, which begins the transfer below.
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    transfer->fail(NetworkError{NetworkError::Kind::io, 0, "cannot start the transfer"});
    return recycle(std::move(handle));
  }
  checkIdleBy(transfer->idleDeadline());
  // Must come before the immediate time-out: a transfer that ends inside that call is looked up in
  // running_ by detach(), and without its entry the outcome would be lost.
  running_.emplace(easy, Running{transfer, std::move(handle)});
  runImmediateTimeout();
}

// A transfer without a handle has not started (start() sees the request) or
// has its outcome already.
void TransferLoop::stop(const std::shared_ptr<CurlTransfer>& transfer) {
  if (auto* handle = transfer->attachedHandle()) failAndRecycle(handle->easy(), CurlTransfer::cancellation());
}

void TransferLoop::act(int socket, int events) {
  int stillRunning = 0;
  curl_multi_socket_action(multi_, socket, events, &stillRunning);
  readFinished();
}

void TransferLoop::readFinished() {
  int queued = 0;
  // One action can end several transfers, so the queue is read until it is empty.
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    auto* easy = message->easy_handle;
    const int code = message->data.result;  // read before the handle leaves the multi handle
    auto running = detach(easy);
    if (running.transfer) running.transfer->finish(code);
    recycle(std::move(running.handle));
  }
}

TransferLoop::Running TransferLoop::detach(void* easy) {
  curl_multi_remove_handle(multi_, easy);
  const auto found = running_.find(easy);
  // An unknown handle gives an empty Running. The callers test its transfer and recycle() ignores
  // a null handle, so nothing is reported.
  if (found == running_.end()) return {};
  auto running = std::move(found->second);
  running_.erase(found);
  return running;
}

void TransferLoop::failAndRecycle(void* easy, NetworkError error) {
  auto running = detach(easy);
  // Reported before recycle() clears the handle's link to the transfer and offers the handle to
  // another one.
  if (running.transfer) running.transfer->fail(std::move(error));
  recycle(std::move(running.handle));
}

void TransferLoop::recycle(std::unique_ptr<CurlHandle> handle) {
  if (!handle) return;
  handle->transfer = nullptr;
  // With the list full, the handle is destroyed when this function returns.
  if (spareHandles_.size() < maximumSpareHandles) spareHandles_.push_back(std::move(handle));
}

std::unique_ptr<CurlHandle> TransferLoop::spareHandle() {
  if (spareHandles_.empty()) return CurlHandle::make();
  auto handle = std::move(spareHandles_.back());
  spareHandles_.pop_back();
  return handle;
}

void TransferLoop::trackSockets(CurlHandle& handle) {
  // A reused handle keeps its options, so the callbacks are set once in its life.
  if (handle.socketsTracked) return;
  CURL* easy = handle.easy();
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &TransferLoop::onOpenSocket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &TransferLoop::onCloseSocket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
  handle.socketsTracked = true;
}

// An unchanged interest leaves epoll alone.
void TransferLoop::watchSocket(int socket, int what) {
  if (what == CURL_POLL_REMOVE) {
    const auto found = sockets_.find(socket);
    if (found == sockets_.end()) return;
    // A kept socket stays in the map with its interest unchanged, which lets a later request on
    // the same connection skip epoll.
    if (found->second.kept) {
      found->second.wanted = false;
      return;
    }
    if (found->second.interest != 0) loop_.unwatch(socket);
    sockets_.erase(found);
    return;
  }
  auto& state = sockets_[socket];
  state.wanted = true;
  const auto interest = epollInterest(what);
  // Interest 0 means the socket is not in epoll and needs watch(). A pooled connection left at
  // EPOLLIN and wanted again for EPOLLIN makes no call; wanted for EPOLLOUT, it takes one
  // modify().
  if (state.interest == 0) {
    loop_.watch(socket, interest, [this, socket](std::uint32_t events) { onSocketEvent(socket, events); });
  } else if (state.interest != interest) {
    loop_.modify(socket, interest);
  }
  state.interest = interest;
}

void TransferLoop::onSocketEvent(int socket, std::uint32_t events) {
  const auto found = sockets_.find(socket);
  if (found != sockets_.end() && !found->second.wanted) {
    // A pooled connection closed by its server, say: libcurl sees that
    // when it next picks the connection, and epoll stays quiet till then.
    loop_.unwatch(socket);
    // Records that epoll no longer has the socket, so the next watchSocket() registers it anew.
    found->second.interest = 0;
    return;
  }
  act(socket, curlEvents(events));
}

void TransferLoop::closeSocket(int socket) {
  if (const auto found = sockets_.find(socket); found != sockets_.end()) {
    // The watch and the map entry go before the descriptor is closed, because the system may give
    // the same number to the next socket opened.
    if (found->second.interest != 0) loop_.unwatch(socket);
    sockets_.erase(found);
  }
  ::close(socket);
}

void TransferLoop::setCurlTimer(long milliseconds) {
  // Each request from libcurl replaces the one before. A negative delay means no timer at all, and
  // zero is remembered for runImmediateTimeout().
  if (curlTimer_) loop_.cancelTimer(*curlTimer_);
  curlTimer_.reset();
  curlTimerImmediate_ = milliseconds == 0;
  if (milliseconds < 0) return;
  curlTimer_ = loop_.addTimer(std::chrono::milliseconds(milliseconds), [this] {
    // Cleared before act(), since libcurl may ask for a new timer during that call and its id must
    // not be wiped afterwards.
    curlTimer_.reset();
    act(CURL_SOCKET_TIMEOUT, 0);
  });
}

// libcurl begins an added transfer on an immediate time-out: run it now,
// not on a later round of the loop (which a waiting loop would need waking for).
void TransferLoop::runImmediateTimeout() {
  if (!curlTimer_ || !curlTimerImmediate_) return;
  loop_.cancelTimer(*curlTimer_);
  curlTimer_.reset();
  act(CURL_SOCKET_TIMEOUT, 0);
}

// One timer for every transfer's idle time-out, set for the earliest.
void TransferLoop::checkIdleBy(Clock::time_point deadline) {
  // With a check due at 30 s, a deadline of 40 s changes nothing and one of 20 s replaces it. The
  // later deadline is not lost: expireIdle() sets the next check from the transfers still running.
  if (idleTimer_ && idleCheck_ <= deadline) return;
  if (idleTimer_) loop_.cancelTimer(*idleTimer_);
  idleCheck_ = deadline;
  idleTimer_ = loop_.addTimer(deadline - Clock::now(), [this] {
    idleTimer_.reset();
    expireIdle();
  });
}

void TransferLoop::expireIdle() {
  const auto now = Clock::now();
  std::vector<void*> expired;
  std::optional<Clock::time_point> next;
  for (const auto& [easy, running] : running_) {
    // Read anew for each transfer, so one whose deadline has moved since the timer was set is not
    // failed early.
    const auto deadline = running.transfer->idleDeadline();
    if (deadline <= now) {
      expired.push_back(easy);
    } else if (!next || deadline < *next) {
      next = deadline;
    }
  }
  // Failing a transfer erases it from running_, which would break the loop above, so the expired
  // ones are gathered first.
  for (auto* easy : expired) {
    failAndRecycle(easy,
                   NetworkError{NetworkError::Kind::timedOut, 0, "nothing was sent or received within the time-out"});
  }
  if (next) checkIdleBy(*next);
}

int TransferLoop::onSocket(void*, int socket, int what, void* self, void*) {
  static_cast<TransferLoop*>(self)->watchSocket(socket, what);
  return 0;
}

int TransferLoop::onTimer(void*, long milliseconds, void* self) {
  static_cast<TransferLoop*>(self)->setCurlTimer(milliseconds);
  return 0;
}

int TransferLoop::onOpenSocket(void* self, int purpose, void* address) {
  // Only sockets for ordinary connections are opened here; another purpose is refused.
  // SOCK_CLOEXEC below keeps the descriptor out of programs started with exec.
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
  const auto* where = static_cast<curl_sockaddr*>(address);
  const int socket = ::socket(where->family, where->socktype | SOCK_CLOEXEC, where->protocol);
  if (socket < 0) return CURL_SOCKET_BAD;
  auto& sockets = static_cast<TransferLoop*>(self)->sockets_;
  // Marked as kept before libcurl asks to watch it, so that CURL_POLL_REMOVE leaves it in place.
  // The assignment also replaces whatever was recorded under a reused number.
  sockets[socket] = Socket{0, false, true};
  return socket;
}

int TransferLoop::onCloseSocket(void* self, int socket) {
  static_cast<TransferLoop*>(self)->closeSocket(socket);
  return 0;
}

}  // namespace platform::net
