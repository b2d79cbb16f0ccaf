/*
 * Runs plain TCP streams on one libwebsockets context shared by the process. Calls on a stream
 * post work to the context's thread, which connects, asks for writable callbacks and closes; that
 * thread owns the connection handle and the open and ended flags. Outgoing bytes go from write()
 * into a queue under the core's mutex, and writeNext() takes them out one entry at a time when the
 * socket is writable. A connection finishes through Core::end(), which acts once, and its core
 * stays registered with the service until the library is done with it.
 */
#include "platform/net/io/LwsStream.hpp"

#include <libwebsockets.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "platform/dispatch/ProcessExit.hpp"
#include "platform/net/io/IoLoop.hpp"

namespace platform::net {

// The connection's state, shared between the stream and the service thread.
// Fields without a note belong to the service thread.
struct LwsStream::Core : std::enable_shared_from_this<Core> {
  struct PendingWrite {
    std::vector<std::uint8_t> bytes;
    WriteCompletion completion;
  };

  EventHandler handler;
  StreamOptions options;
  // Filled in by the library through `pwsi` while connecting and set to null when the connection
  // is destroyed, so posted work must test it before use.
  lws* wsi = nullptr;
  bool open = false;
  bool ended = false;  // closed or failed; the stream's last event but `cancelled` is out
  bool cancelReported = false;
  bool readingPaused = false;

  std::mutex mutex;                     // guards the fields below
  std::deque<PendingWrite> writes;      // behind the one the library holds
  std::size_t queuedBytes = 0;          // what `writes` holds
  std::optional<NetworkError> backlog;  // a write found too much waiting
  bool disconnected = false;

  bool isDisconnected() {
    std::lock_guard lock(mutex);
    return disconnected;
  }
  // Asked from outside the connection's callbacks, so applied at once.
  void applyReadingPause() {
    if (wsi && open) lws_rx_flow_control(wsi, (readingPaused ? 0 : 1) | LWS_RXFLOW_REASON_FLAG_PROCESS_NOW);
  }
  // After a disconnect() this lets a single `cancelled` through and drops the rest. The exchange
  // is reached only for `cancelled`: the first one finds false and passes, a second finds true and
  // returns.
  void emit(StreamEvent event) {
    if (isDisconnected()) {
      if (event.kind != StreamEvent::Kind::cancelled || std::exchange(cancelReported, true)) return;
    }
    handler(std::move(event));
  }
  // The connection is over: `cancelled` after a disconnect(), else `ending`.
  void end(StreamEvent ending) {
    if (ended) return;
    ended = true;
    open = false;
    // Swapped out so that the completions run without the mutex: one that calls write() would
    // otherwise lock it twice on the same thread.
    std::deque<PendingWrite> unsent;
    {
      std::lock_guard lock(mutex);
      unsent.swap(writes);
      queuedBytes = 0;
    }
    // The final event goes out before the completions of the unsent writes. After a disconnect()
    // there are none to fail, as it has already emptied the queue.
    emit(isDisconnected() ? StreamEvent{StreamEvent::Kind::cancelled, {}, std::nullopt} : std::move(ending));
    const NetworkError closed{NetworkError::Kind::io, 0, "the connection is closed"};
    for (auto& write : unsent) {
      if (write.completion) write.completion(closed);
    }
  }
};

namespace {

using Core = LwsStream::Core;

// One libwebsockets context and the thread that services it. Work for that
// thread is queued and the service woken to run it. It lives as long as the
// process; the thread stops in the exit step.
class Service {
public:
  static Service& shared() {
    static Service* service = new Service();
    return *service;
  }

  // May be called from any thread. The wake-up makes the library raise
  // LWS_CALLBACK_EVENT_WAIT_CANCELLED on the service thread, and that event runs the queue.
  void post(std::function<void()> work) {
    // Without a context no service round ever comes: the work (a connect that
    // then fails at once, a disconnect) runs on the network thread instead.
    if (!context_) return IoLoop::shared().post(std::move(work));
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
    }
    lws_cancel_service(context_);
  }

  // The library holds just a raw pointer to the core, so this set is what keeps the core alive
  // while a connection can still call back, even if the stream itself is gone.
  void keep(std::shared_ptr<Core> core) { active_.insert(std::move(core)); }
  // The library still calls back with the connection's user pointer while it
  // frees the connection, so the core goes only after this service round.
  void dropLater(Core* core) {
    post([this, core] {
      // The pointer is compared and not followed, so the search also works when an earlier call
      // has already removed the core.
      for (auto it = active_.begin(); it != active_.end(); ++it) {
        if (it->get() == core) {
          active_.erase(it);
          return;
        }
      }
    });
  }
  lws_context* context() const { return context_; }
  static const char* protocolName() { return "talvik-stream"; }

private:
  Service() {
    dispatch::ProcessExit::arm();
    // Callbacks may come while the context is being made, before shared() returns.
    instance_ = this;
    lws_set_log_level(0, nullptr);
    protocols_[0] = lws_protocols{};
    protocols_[0].name = protocolName();
    protocols_[0].callback = &Service::callback;
    protocols_[0].rx_buffer_size = 4096;
    // The library finds the end of the protocol list by a zeroed entry.
    protocols_[1] = lws_protocols{};
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols_;
    info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.timeout_secs = 20;
    context_ = lws_create_context(&info);
    if (context_) thread_ = std::thread([this] { run(); });
    dispatch::ProcessExit::addStopStep([this] { stop(); });
  }

  void stop() {
    // Set before the wake-up, so that the loop in run() sees it when lws_service() returns.
    stopping_ = true;
    if (context_) lws_cancel_service(context_);
    // A thread cannot join itself, so the join is skipped when the exit step runs on the service
    // thread.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  void run() {
    ::pthread_setname_np(::pthread_self(), "talvik.lws");
    while (!stopping_) lws_service(context_, 0);
  }

  void runPosted() {
    // Taking the whole list first lets an item call post() without locking the mutex twice. What
    // it posts waits for the next round, which is what dropLater() relies on.
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      work.swap(work_);
    }
    for (auto& item : work) item();
  }

  // Static because the library takes a plain function pointer; it reaches the service through
  // `instance_`.
  static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len);
  static inline Service* instance_ = nullptr;

  lws_protocols protocols_[2];
  lws_context* context_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::function<void()>> work_;
  std::set<std::shared_ptr<Core>> active_;  // service thread only
};

StreamEvent failed(std::string message) {
  return {StreamEvent::Kind::failed, {}, NetworkError{NetworkError::Kind::connection, 0, std::move(message)}};
}
StreamEvent peerClosed() { return {StreamEvent::Kind::peerClosed, {}, std::nullopt}; }

// Both refusals come before keep(), so they leave nothing registered with the service and need no
// dropLater().
void startConnecting(const std::shared_ptr<Core>& core) {
  auto& service = Service::shared();
  if (!service.context()) return core->end(failed("the stream service is not available"));
  const auto& options = core->options;
  if (options.useTLS) return core->end(failed("TLS is not available on this stream"));
  lws_client_connect_info info{};
  info.context = service.context();
  info.address = options.host.c_str();
  info.port = options.port;
  info.host = options.host.c_str();
  info.path = "/";
  // Makes the library skip its HTTP request and pass the connected socket's bytes through as they
  // are.
  info.method = "RAW";
  info.local_protocol_name = Service::protocolName();
  info.userdata = core.get();
  info.pwsi = &core->wsi;
  // Must come before the connect call, which can already run callbacks that use the core.
  service.keep(core);
  if (!lws_client_connect_via_info(&info)) {
    core->wsi = nullptr;
    // The error callback may have reported this failure from inside the connect call; end() then
    // ignores the second report.
    core->end(failed("cannot start the connection"));
    service.dropLater(core.get());
  }
}

// Hands the next queued write to the library, which keeps what the socket cannot take yet.
int writeNext(lws* wsi, Core& core) {
  Core::PendingWrite next;
  bool more;
  {
    std::lock_guard lock(core.mutex);
    if (core.disconnected) return -1;
    if (core.writes.empty()) return 0;
    next = std::move(core.writes.front());
    core.writes.pop_front();
    core.queuedBytes -= next.bytes.size();
    more = !core.writes.empty();
  }
  // The library uses the LWS_PRE bytes in front of the payload for its own framing, so the payload
  // is copied in behind that room.
  std::vector<unsigned char> buffer(LWS_PRE + next.bytes.size());
  if (!next.bytes.empty()) std::memcpy(buffer.data() + LWS_PRE, next.bytes.data(), next.bytes.size());
  const int written = lws_write(wsi, buffer.data() + LWS_PRE, next.bytes.size(), LWS_WRITE_RAW);
  // Also catches the negative result of a failed write. This entry has left the queue, so end()
  // cannot complete it and it is done here.
  if (written < static_cast<int>(next.bytes.size())) {
    if (next.completion) next.completion(NetworkError{NetworkError::Kind::io, 0, "the write failed"});
    return -1;
  }
  if (next.completion) next.completion(std::nullopt);
  if (more) lws_callback_on_writable(wsi);
  return 0;
}

// Called on the service thread for every connection event.
int Service::callback(lws* wsi, lws_callback_reasons reason, void*, void* in, std::size_t len) {
  auto& service = *instance_;
  // This event concerns the context and not a stream's connection, so it is handled before a core
  // is looked up.
  if (reason == LWS_CALLBACK_EVENT_WAIT_CANCELLED) {
    service.runPosted();
    return 0;
  }
  auto* core = wsi ? static_cast<Core*>(lws_wsi_user(wsi)) : nullptr;
  if (!core) return 0;
  switch (reason) {
    case LWS_CALLBACK_RAW_CONNECTED: {
      core->open = true;
      // A pause asked for before the connection opened was only remembered, as applyReadingPause()
      // needs an open connection.
      if (core->readingPaused) lws_rx_flow_control(wsi, 0);
      // Emitted before the lock is taken, because the handler may call write(), which locks the
      // same mutex. Writes queued before the opening found `open` false and requested no callback,
      // so the request is made here.
      core->emit({StreamEvent::Kind::connected, {}, std::nullopt});
      std::lock_guard lock(core->mutex);
      if (!core->writes.empty()) lws_callback_on_writable(wsi);
      return 0;
    }
    case LWS_CALLBACK_RAW_RX: {
      const auto* bytes = static_cast<const std::uint8_t*>(in);
      // Copied because the library's buffer is valid only during the callback.
      core->emit({StreamEvent::Kind::received, std::vector<std::uint8_t>(bytes, bytes + len), std::nullopt});
      return 0;
    }
    case LWS_CALLBACK_RAW_WRITEABLE: return writeNext(wsi, *core);
    // `open` tells a connection that worked and then closed from one that never came up. The core
    // is not dropped yet, since the destroy callback still follows with the same pointer.
    case LWS_CALLBACK_RAW_CLOSE: core->end(core->open ? peerClosed() : failed("the connection failed")); return 0;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      core->end(failed(in && len ? std::string(static_cast<const char*>(in), len) : "the connection failed"));
      service.dropLater(core);
      return 0;
    case LWS_CALLBACK_WSI_DESTROY:
      // Cleared first, so that work posted by write(), setReadingPaused() or disconnect() no
      // longer touches the freed connection. If a close or an error came earlier, end() does
      // nothing here.
      core->wsi = nullptr;
      core->end(core->open ? peerClosed() : failed("the connection failed"));
      service.dropLater(core);
      return 0;
    default: return 0;
  }
}

}  // namespace

std::shared_ptr<LwsStream> LwsStream::make(EventHandler handler) {
  auto core = std::make_shared<Core>();
  core->handler = std::move(handler);
  return std::shared_ptr<LwsStream>(new LwsStream(std::move(core)));
}

LwsStream::~LwsStream() { disconnect(); }

void LwsStream::connect(StreamOptions options) {
  Service::shared().post([core = core_, options = std::move(options)]() mutable {
    // A stream connects once: a call during a connection, after its end or after disconnect() has
    // no effect.
    if (core->wsi || core->ended || core->isDisconnected()) return;
    core->options = std::move(options);
    startConnecting(core);
  });
}

void LwsStream::write(std::vector<std::uint8_t> bytes, WriteCompletion completion) {
  bool backedUp = false;
  std::optional<NetworkError> failure;
  {
    std::lock_guard lock(core_->mutex);
    if (core_->disconnected) return;
    // The limit is tested before the new bytes are added, so with one byte less than
    // maxQueuedBytes waiting, a write of any size is still taken whole. Once set, `backlog` stays
    // and fails later writes with the same error, but only the write that set it ends the stream.
    if (!core_->backlog && core_->queuedBytes >= maxQueuedBytes) {
      core_->backlog = backedUpError();
      backedUp = true;
    }
    failure = core_->backlog;
    if (!failure) {
      core_->queuedBytes += bytes.size();
      core_->writes.push_back({std::move(bytes), std::move(completion)});
    }
  }
  if (!failure) {
    return Service::shared().post([core = core_] {
      if (core->wsi && core->open) lws_callback_on_writable(core->wsi);
    });
  }
  // Posted so that the completion does not run inside write(), where the caller may hold locks of
  // its own.
  Service::shared().post([core = core_, backedUp, completion = std::move(completion), error = *failure] {
    if (backedUp && !core->ended) {
      core->end({StreamEvent::Kind::failed, {}, error});
      // Asks the library to close the connection from its own loop instead of freeing it during
      // this call. The callbacks that follow find the core ended.
      if (core->wsi) lws_set_timeout(core->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
    }
    if (completion) completion(error);
  });
}

std::size_t LwsStream::queuedBytes() const {
  std::lock_guard lock(core_->mutex);
  return core_->queuedBytes;
}

void LwsStream::setReadingPaused(bool paused) {
  Service::shared().post([core = core_, paused] {
    core->readingPaused = paused;
    core->applyReadingPause();
  });
}

void LwsStream::disconnect() {
  {
    std::lock_guard lock(core_->mutex);
    if (core_->disconnected) return;
    // Set at once and not on the service thread, so that emit() holds back other events from here
    // on. Queued writes are discarded without a call to their completions.
    core_->disconnected = true;
    core_->writes.clear();
    core_->queuedBytes = 0;
  }
  Service::shared().post([core = core_] {
    // With a live connection, `cancelled` comes from end() once the library closes it. The posted
    // work holds the core, so this also works from the destructor.
    if (core->wsi && !core->ended) {
      lws_set_timeout(core->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
    } else {
      // There is no connection left to close, or the stream had already ended, so no later
      // callback would report `cancelled`.
      core->ended = true;
      core->emit({StreamEvent::Kind::cancelled, {}, std::nullopt});
    }
  });
}

}  // namespace platform::net
