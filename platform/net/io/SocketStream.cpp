/*
 * Turns the events a TcpStream pushes from the network thread into a stream its owner reads and
 * writes at will. handle() records bytes, end or error under the mutex and puts a delivery on the
 * owner's queue, where the handler is called without the lock. The state moves from idle through
 * connecting and open to ended, and close() can cut in at any point, so each delivery checks it
 * again before calling out. Outgoing bytes pass straight to the connection, with `unsent_`
 * counting those it has not completed.
 */
#include "platform/net/io/SocketStream.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace platform::net {

namespace {

// Written bytes the connection may hold before write() reports no space.
constexpr std::size_t maxUnsent = 64 * 1024;

}  // namespace

std::shared_ptr<SocketStream> SocketStream::make(std::string host, std::uint16_t port, bool useTLS) {
  return std::shared_ptr<SocketStream>(new SocketStream(std::move(host), port, useTLS));
}

SocketStream::SocketStream(std::string host, std::uint16_t port, bool useTLS)
    : host_(std::move(host)), port_(port), useTLS_(useTLS) {}

SocketStream::~SocketStream() {
  if (connection_) connection_->disconnect();
}

void SocketStream::open(std::shared_ptr<dispatch::Queue> queue, Handler handler, SocketOptions options) {
  // The stream owns the connection, which owns this callback; a strong pointer here would keep
  // both alive for good.
  std::weak_ptr<SocketStream> weak = weak_from_this();
  auto connection = TcpStream::make([weak](StreamEvent event) {
    if (auto self = weak.lock()) self->handle(std::move(event));
  });
  {
    std::lock_guard lock(mutex_);
    // A second open(), or one after close(), leaves here and drops the new connection before it
    // was ever started.
    if (state_ != State::idle) return;
    state_ = State::connecting;
    connection_ = connection;
  }
  // Both must be in place before connect(), because events can arrive on the network thread from
  // then on and handle() uses the queue without the lock.
  queue_ = std::move(queue);
  handler_ = std::move(handler);
  connection->connect({
      .host = host_,
      .port = port_,
      .useTLS = useTLS_,
      // The chain is kept for whoever reads peerTrust() once the stream is open.
      .verifyTrust =
          [weak](const ServerTrust& trust) {
            if (auto self = weak.lock()) {
              std::lock_guard lock(self->mutex_);
              self->trust_ = trust;
            }
            return true;
          },
      .configureSocket = std::move(options),
  });
}

void SocketStream::handle(StreamEvent event) {
  switch (event.kind) {
    case StreamEvent::Kind::connected: {
      {
        std::lock_guard lock(mutex_);
        // A close() that came first has changed the state, and the late event is dropped.
        if (state_ != State::connecting) return;
        state_ = State::open;
      }
      return queue_->async([self = shared_from_this()] { self->deliverOpen(); });
    }
    case StreamEvent::Kind::received: {
      {
        std::lock_guard lock(mutex_);
        if (state_ != State::open) return;
        received_.insert(received_.end(), event.data.begin(), event.data.end());
      }
      return scheduleRead();
    }
    case StreamEvent::Kind::peerClosed: {
      {
        std::lock_guard lock(mutex_);
        // Only noted here: deliverRead() reports the end after the bytes received before it have
        // been read.
        endSeen_ = true;
      }
      return scheduleRead();
    }
    case StreamEvent::Kind::failed: {
      bool opened;
      {
        std::lock_guard lock(mutex_);
        if (state_ == State::closed || state_ == State::ended) return;
        error_ = event.error;
        opened = state_ == State::open;
      }
      // waitForSpace() also waits for an error, so its callers must be woken to see it.
      spaceFreed_.notify_all();
      // An open stream reports the error after the bytes that came before it.
      if (opened) return scheduleRead();
      return queue_->async([self = shared_from_this()] { self->deliverFailure(); });
    }
    case StreamEvent::Kind::cancelled: return;
  }
}

void SocketStream::deliverOpen() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::open) return;
  }
  if (handler_) handler_(Event::openCompleted);
}

void SocketStream::deliverFailure() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::closed || state_ == State::ended) return;
    state_ = State::ended;
  }
  if (handler_) handler_(Event::errorOccurred);
}

// One read event queued at a time; it goes out again while the reader makes progress.
void SocketStream::scheduleRead() {
  {
    std::lock_guard lock(mutex_);
    if (readScheduled_ || state_ != State::open) return;
    readScheduled_ = true;
  }
  queue_->async([self = shared_from_this()] { self->deliverRead(); });
}

void SocketStream::deliverRead() {
  std::size_t before;
  {
    std::lock_guard lock(mutex_);
    // Cleared before the handler runs, so that bytes arriving meanwhile schedule an event of their
    // own.
    readScheduled_ = false;
    if (state_ != State::open) return;
    before = received_.size();
  }
  // Also called when only an end or error is waiting, so a handler can find nothing to read.
  if (handler_) handler_(Event::hasBytesAvailable);
  Event next = Event::hasBytesAvailable;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::open) return;
    if (!received_.empty()) {
      // With 100 bytes before, a handler that reads 60 leaves 40 and gets another event; one that
      // reads nothing leaves 100 and gets none. If 60 new bytes make it 100 again, their arrival
      // has already scheduled the next event.
      if (received_.size() == before) return;  // the reader stopped; new bytes bring it back
    } else if (error_) {
      // Changed under the lock before the handler is called, so the final event goes out once. An
      // error takes precedence over an end.
      state_ = State::ended;
      next = Event::errorOccurred;
    } else if (endSeen_) {
      state_ = State::ended;
      next = Event::endEncountered;
    } else {
      return;
    }
  }
  // Queued again instead of looping, so other work on the queue gets its turn.
  if (next == Event::hasBytesAvailable) return scheduleRead();
  if (handler_) handler_(next);
}

long SocketStream::read(std::uint8_t* buffer, std::size_t capacity) {
  std::lock_guard lock(mutex_);
  if (state_ != State::open) return 0;
  const std::size_t count = std::min(capacity, received_.size());
  std::copy_n(received_.begin(), count, buffer);
  received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(count));
  return static_cast<long>(count);
}

long SocketStream::write(const std::uint8_t* bytes, std::size_t length) {
  std::shared_ptr<TcpStream> connection;
  std::size_t taken;
  {
    std::lock_guard lock(mutex_);
    // Ended without an error means that the peer's end was reported; writing is still allowed
    // then.
    if ((state_ != State::open && state_ != State::ended) || error_) return -1;
    if (length == 0 || unsent_ >= maxUnsent) return 0;
    // With 60,000 bytes unsent and 10,000 offered, 65,536 - 60,000 = 5,536 are taken and the
    // caller must offer the rest again. The room is reserved under the lock, so concurrent writers
    // cannot pass the limit together.
    taken = std::min(length, maxUnsent - unsent_);
    unsent_ += taken;
    connection = connection_;
  }
  connection->write(std::vector<std::uint8_t>(bytes, bytes + taken),
                    [weak = weak_from_this(), taken](const std::optional<NetworkError>&) {
                      if (auto self = weak.lock()) self->sent(taken);
                    });
  return static_cast<long>(taken);
}

// Gives the room back whether the write succeeded or failed; a failure reaches the owner through
// handle().
void SocketStream::sent(std::size_t count) {
  {
    std::lock_guard lock(mutex_);
    unsent_ -= count;
  }
  spaceFreed_.notify_all();
}

bool SocketStream::waitForSpace(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const bool woken = spaceFreed_.wait_for(
      lock, timeout, [&] { return state_ == State::closed || error_.has_value() || unsent_ < maxUnsent; });
  // True after an error as well: the caller's next write() then returns -1 instead of waiting
  // again.
  return woken && state_ != State::closed;
}

void SocketStream::close() {
  std::shared_ptr<TcpStream> connection;
  {
    std::lock_guard lock(mutex_);
    // Set before disconnecting, so that deliveries already queued find the stream closed and stay
    // silent.
    state_ = State::closed;
    connection = connection_;
  }
  spaceFreed_.notify_all();
  if (connection) connection->disconnect();
}

std::optional<NetworkError> SocketStream::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::optional<ServerTrust> SocketStream::peerTrust() const {
  std::lock_guard lock(mutex_);
  return trust_;
}

}  // namespace platform::net
