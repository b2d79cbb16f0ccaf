/*
 * Drives libcurl transfers from the events of the shared IoLoop. libcurl says through onSocket()
 * and onTimer() which sockets and which time-out it wants, and the loop answers through act(),
 * which also collects finished transfers. add() and cancel() move to the loop thread first, so the
 * maps, timers and spare handles need no lock. A running transfer leaves through detach(), gets
 * its outcome, and its handle then goes to recycle().
 */
#include "platform/net/TransferLoop.hpp"

#include <curl/curl.h>
#include <sys/epoll.h>

#include <algorithm>
#include <stdexcept>

#include "platform/net/CurlHandle.hpp"
#include "platform/net/CurlTransfer.hpp"

namespace platform::net {

namespace {

constexpr std::size_t maximumSpareHandles = 16;

// Zero covers CURL_POLL_NONE; epoll still reports errors and hang-ups for such a socket.
std::uint32_t epollInterest(int what) {
  switch (what) {
    case CURL_POLL_IN: return EPOLLIN;
    case CURL_POLL_OUT: return EPOLLOUT;
    case CURL_POLL_INOUT: return EPOLLIN | EPOLLOUT;
    default: return 0;
  }
}

// A hang-up counts as readable, so libcurl reads and meets the end of the stream itself. EPOLLIN
// with EPOLLERR gives CURL_CSELECT_IN | CURL_CSELECT_ERR.
int curlEvents(std::uint32_t events) {
  int mask = 0;
  if ((events & (EPOLLIN | EPOLLHUP | EPOLLRDHUP)) != 0) mask |= CURL_CSELECT_IN;
  if ((events & EPOLLOUT) != 0) mask |= CURL_CSELECT_OUT;
  if ((events & EPOLLERR) != 0) mask |= CURL_CSELECT_ERR;
  return mask;
}

}  // namespace

TransferLoop& TransferLoop::shared() {
  // Not deleted, so the `this` handed to libcurl and to the loop's callbacks stays valid until the
  // process ends.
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
  if (loop_.isLoopThread()) return start(transfer);
  loop_.post([this, transfer = std::move(transfer)] { start(transfer); });
}

void TransferLoop::cancel(std::shared_ptr<CurlTransfer> transfer) {
  if (loop_.isLoopThread()) return stop(transfer);
  loop_.post([this, transfer = std::move(transfer)] { stop(transfer); });
}

void TransferLoop::start(const std::shared_ptr<CurlTransfer>& transfer) {
  if (transfer->cancelRequested()) return transfer->fail(CurlTransfer::cancellation());
  auto handle = spareHandle();
  if (!handle) return transfer->fail(NetworkError{NetworkError::Kind::io, 0, "cannot create a transfer"});
  if (auto error = transfer->attach(*handle)) {
    transfer->fail(std::move(*error));
    return recycle(std::move(handle));
  }
  void* easy = handle->easy();
  // libcurl asks for its time-out at once; the loop then begins the transfer.
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    transfer->fail(NetworkError{NetworkError::Kind::io, 0, "cannot start the transfer"});
    return recycle(std::move(handle));
  }
  checkIdleBy(transfer->idleDeadline());
  // The entry owns the handle until detach() takes it out.
  running_.emplace(easy, Running{transfer, std::move(handle)});
}

// A transfer without a handle has not started (start() sees the request) or
// has its outcome already.
void TransferLoop::stop(const std::shared_ptr<CurlTransfer>& transfer) {
  if (auto* handle = transfer->attachedHandle()) failAndRecycle(handle->easy(), CurlTransfer::cancellation());
}

void TransferLoop::act(int socket, int events) {
  int stillRunning = 0;
  // One action can finish several transfers, so the message queue is drained after it and the
  // running count is not used.
  curl_multi_socket_action(multi_, socket, events, &stillRunning);
  readFinished();
}

void TransferLoop::readFinished() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    auto* easy = message->easy_handle;
    const int code = message->data.result;  // read before the handle leaves the multi handle
    auto running = detach(easy);
    if (running.transfer) running.transfer->finish(code);
    recycle(std::move(running.handle));
  }
}

// Gives an empty Running for an unknown handle, which callers must check. The entry is gone before
// the outcome is reported, so a cancel() made on the loop thread during that report finds nothing
// and cannot fail the transfer a second time.
TransferLoop::Running TransferLoop::detach(void* easy) {
  curl_multi_remove_handle(multi_, easy);
  const auto found = running_.find(easy);
  if (found == running_.end()) return {};
  auto running = std::move(found->second);
  running_.erase(found);
  return running;
}

void TransferLoop::failAndRecycle(void* easy, NetworkError error) {
  auto running = detach(easy);
  if (running.transfer) running.transfer->fail(std::move(error));
  recycle(std::move(running.handle));
}

// Accepts the null handle of an empty Running. With 16 spares already kept, a further handle is
// destroyed on return.
void TransferLoop::recycle(std::unique_ptr<CurlHandle> handle) {
  if (!handle) return;
  handle->transfer = nullptr;
  if (spareHandles_.size() < maximumSpareHandles) spareHandles_.push_back(std::move(handle));
}

// May return null when a new handle cannot be made; start() checks for it.
std::unique_ptr<CurlHandle> TransferLoop::spareHandle() {
  if (spareHandles_.empty()) return CurlHandle::make();
  auto handle = std::move(spareHandles_.back());
  spareHandles_.pop_back();
  return handle;
}

// An unchanged interest leaves epoll alone.
void TransferLoop::watchSocket(int socket, int what) {
  // libcurl may close the socket after this, and the number can be reused, so the entry must go
  // now.
  if (what == CURL_POLL_REMOVE) {
    if (interest_.erase(socket) > 0) loop_.unwatch(socket);
    return;
  }
  const auto interest = epollInterest(what);
  const auto [entry, added] = interest_.try_emplace(socket, interest);
  if (added) {
    loop_.watch(socket, interest, [this, socket](std::uint32_t events) { act(socket, curlEvents(events)); });
  } else if (entry->second != interest) {
    entry->second = interest;
    loop_.modify(socket, interest);
  }
}

// Replaces the one pending libcurl timer; a negative value only removes it. Zero goes through a
// loop timer too, because libcurl must not be re-entered from its own timer callback.
void TransferLoop::setCurlTimer(long milliseconds) {
  if (curlTimer_) loop_.cancelTimer(*curlTimer_);
  curlTimer_.reset();
  if (milliseconds < 0) return;
  curlTimer_ = loop_.addTimer(std::chrono::milliseconds(milliseconds), [this] {
    // Cleared before act(), during which libcurl may set a new timer; clearing afterwards would
    // lose that one.
    curlTimer_.reset();
    act(CURL_SOCKET_TIMEOUT, 0);
  });
}

// One timer for every transfer's idle time-out, set for the earliest.
void TransferLoop::checkIdleBy(Clock::time_point deadline) {
  // A timer that fires too early does no harm, as expireIdle() sets the next one. With a check due
  // in 10 s, a deadline in 30 s keeps it and one in 5 s replaces it.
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
  // Collected first, because failAndRecycle() erases from running_ and would break the iteration.
  std::vector<void*> expired;
  std::optional<Clock::time_point> next;
  for (const auto& [easy, running] : running_) {
    const auto deadline = running.transfer->idleDeadline();
    if (deadline <= now) {
      expired.push_back(easy);
    } else if (!next || deadline < *next) {
      next = deadline;
    }
  }
  for (auto* easy : expired) {
    failAndRecycle(easy, NetworkError{NetworkError::Kind::timedOut, 0,
                                      "nothing was sent or received within the time-out"});
  }
  // Reporting a failure may already have started a transfer and set a timer; checkIdleBy() keeps
  // the earlier of the two.
  if (next) checkIdleBy(*next);
}

// Returns 0 because libcurl takes -1 as a failed callback and aborts the transfers.
int TransferLoop::onSocket(void*, int socket, int what, void* self, void*) {
  static_cast<TransferLoop*>(self)->watchSocket(socket, what);
  return 0;
}

int TransferLoop::onTimer(void*, long milliseconds, void* self) {
  static_cast<TransferLoop*>(self)->setCurlTimer(milliseconds);
  return 0;
}

}  // namespace platform::net
