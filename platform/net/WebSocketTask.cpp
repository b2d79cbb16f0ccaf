/*
 * Runs WebSocket client connections on one libwebsockets context, serviced by a single thread.
 * Task methods change the shared Core under its mutex and post work that wakes this thread;
 * Service::callback() then does the handshake, the writes and the reads. Results travel back
 * through the delegate queue, both to the delegate and to the completions. resume() starts the
 * connection, and what is sent earlier waits in the Core. The Service holds the Core while the
 * library has a bare pointer to it, so the Core can outlive its task.
 */
#include "platform/net/WebSocketTask.hpp"

#include <libwebsockets.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/dispatch/ProcessExit.hpp"

namespace platform::net {

namespace {

NetworkError closedError() { return NetworkError{NetworkError::Kind::cancelled, 0, "the WebSocket is closed"}; }

// Sending these from the request's fields too would put them in the handshake twice. connect()
// hands over the Host, Origin and Sec-WebSocket-Protocol values through the connect info instead.
bool addedByTheLibrary(std::string_view name) {
  for (const char* own : {"Host", "Origin", "Upgrade", "Connection", "Sec-WebSocket-Key", "Sec-WebSocket-Version",
                          "Sec-WebSocket-Protocol", "Sec-WebSocket-Extensions"}) {
    if (equalsIgnoringCase(name, own)) return true;
  }
  return false;
}

}  // namespace

// The connection's state, shared between the task and the service thread.
// Fields without a note belong to the service thread.
struct WebSocketTask::Core : std::enable_shared_from_this<Core> {
  struct Outgoing {
    enum class Kind { text, binary, ping } kind;
    std::vector<std::uint8_t> bytes;
    // For text and binary it runs once the library has taken the bytes, for a ping when a pong
    // arrives.
    Completion completion;
  };

  URLRequest request;
  std::shared_ptr<dispatch::Queue> delegateQueue;
  std::weak_ptr<Delegate> delegate;  // read on the delegate queue
  // Weak because the task holds the core; a strong pointer would form a cycle and the task's
  // destructor would not run.
  std::weak_ptr<WebSocketTask> owner;

  // Null before connect() and again once the library destroys the connection; posted work checks
  // it before use.
  lws* wsi = nullptr;
  // Set by whichever path reports the outcome first; the others check it, so the delegate hears of
  // one completion.
  bool finished = false;
  // Bytes of the message being received, until its last fragment is complete.
  std::vector<std::uint8_t> partial;
  bool partialIsBinary = false;
  std::optional<std::uint16_t> peerCloseCode;
  std::optional<std::vector<std::uint8_t>> peerCloseReason;

  std::mutex mutex;  // guards the fields below
  std::deque<Outgoing> outgoing;
  std::optional<std::pair<std::uint16_t, std::optional<std::vector<std::uint8_t>>>> closeRequest;
  // At most one of `receivers` and `received` has entries: a message is stored only when nobody
  // waits, and a receiver waits only when no message is stored.
  std::deque<std::function<void(ReceiveResult)>> receivers;
  std::deque<Message> received;
  std::deque<Completion> pongWaiters;
  std::optional<NetworkError> endError;  // set once the connection is over
  bool ended = false;
  // Atomic, as the thread releasing the task sets it while the delegate queue reads it.
  std::atomic<bool> abandoned{false};

  // Runs `call` with the delegate and the task on the delegate queue, unless
  // the task was released.
  void tellDelegate(std::function<void(Delegate&, WebSocketTask&)> call) {
    // Holding the core keeps it alive until the queued call has run. The task and the delegate are
    // locked only there, so either may go away in the meantime.
    delegateQueue->async([self = shared_from_this(), call = std::move(call)] {
      if (self->abandoned) return;
      auto task = self->owner.lock();
      auto receiver = self->delegate.lock();
      if (task && receiver) call(*receiver, *task);
    });
  }
  // Does not look at `abandoned`: completions still run after the task is released.
  void complete(std::function<void()> work) { delegateQueue->async(std::move(work)); }

  // Hands the message to the oldest waiting receiver, or stores it for the next receive().
  void deliver(Message message) {
    std::function<void(ReceiveResult)> receiver;
    {
      std::lock_guard lock(mutex);
      if (receivers.empty()) {
        received.push_back(std::move(message));
        return;
      }
      receiver = std::move(receivers.front());
      receivers.pop_front();
    }
    complete([receiver = std::move(receiver), message = std::move(message)] { receiver(message); });
  }

  // Everything still waiting fails with `error`; later calls fail at once.
  void end(const NetworkError& error) {
    // Swapped out under the lock and run later without it, so a completion may call receive() or
    // send() again without a deadlock.
    std::deque<std::function<void(ReceiveResult)>> waiting;
    std::deque<Completion> pongs;
    std::deque<Outgoing> unsent;
    {
      std::lock_guard lock(mutex);
      // Set together with endError under one lock, so receive() and enqueue() see both or neither.
      ended = true;
      endError = error;
      waiting.swap(receivers);
      pongs.swap(pongWaiters);
      unsent.swap(outgoing);
    }
    complete([waiting = std::move(waiting), pongs = std::move(pongs), unsent = std::move(unsent), error]() mutable {
      for (auto& receiver : waiting) receiver(error);
      for (auto& pong : pongs) {
        if (pong) pong(error);
      }
      for (auto& item : unsent) {
        if (item.completion) item.completion(error);
      }
    });
  }
};

namespace {

// One libwebsockets context and the thread that services it. Work for that
// thread is queued and the service woken to run it. It lives as long as the
// process; the thread stops in the exit step.
class Service {
public:
  static Service& shared() {
    static Service* service = new Service();
    return *service;
  }

  // Callable from any thread. The work is queued before the wake-up, which reaches callback() as
  // LWS_CALLBACK_EVENT_WAIT_CANCELLED and runs it there.
  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
    }
    if (context_) lws_cancel_service(context_);
  }

  void keep(std::shared_ptr<WebSocketTask::Core> core) { active_.insert(std::move(core)); }
  // Does nothing when the core is already gone, which happens when both dropLater() and the
  // destroy event ask for it.
  void drop(WebSocketTask::Core* core) {
    for (auto it = active_.begin(); it != active_.end(); ++it) {
      if (it->get() == core) {
        active_.erase(it);
        return;
      }
    }
  }
  // The library still calls back with the connection's user pointer while it
  // frees the connection, so the core goes only after this service round.
  void dropLater(WebSocketTask::Core* core) {
    post([this, core] { drop(core); });
  }
  lws_context* context() const { return context_; }

private:
  Service() {
    dispatch::ProcessExit::arm();
    // Callbacks may come while the context is being made, before shared() returns.
    instance_ = this;
    lws_set_log_level(0, nullptr);
    protocols_[0] = lws_protocols{};
    protocols_[0].name = "talvik-websocket-task";
    protocols_[0].callback = &Service::callback;
    protocols_[0].rx_buffer_size = 4096;
    // The zeroed second entry ends the protocol list.
    protocols_[1] = lws_protocols{};
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols_;
    info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.timeout_secs = 20;
    context_ = lws_create_context(&info);
    // Started only after context_ is set, since run() uses it without a lock.
    if (context_) thread_ = std::thread([this] { run(); });
    dispatch::ProcessExit::addStopStep([this] { stop(); });
  }

  void stop() {
    // Set before the wake-up, so the thread leaving lws_service() sees it and ends its loop. The
    // id check below keeps the service thread from joining itself.
    stopping_ = true;
    if (context_) lws_cancel_service(context_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  void run() {
    while (!stopping_) lws_service(context_, 0);
  }

  void runPosted() {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      // Items run without the lock because they may post() again; such work waits for the next
      // wake-up.
      work.swap(work_);
    }
    for (auto& item : work) item();
  }

  static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len);
  static inline Service* instance_ = nullptr;

  lws_protocols protocols_[2];
  lws_context* context_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::function<void()>> work_;
  std::set<std::shared_ptr<WebSocketTask::Core>> active_;  // service thread only
};

using Core = WebSocketTask::Core;
using Message = WebSocketTask::Message;
using Completion = WebSocketTask::Completion;
constexpr std::uint16_t abnormalClosure = WebSocketTask::abnormalClosure;

// Runs on the service thread, posted by resume(). Failures found here are reported like those of a
// running connection, through the delegate and end().
void connect(const std::shared_ptr<Core>& core) {
  auto& service = Service::shared();
  const auto& url = core->request.url;
  auto fail = [&](const std::string& message) {
    core->finished = true;
    const NetworkError error{NetworkError::Kind::connection, 0, message};
    core->tellDelegate([error](auto& delegate, auto& task) { delegate.didComplete(task, error); });
    core->end(error);
  };
  if (!service.context()) return fail("the WebSocket service is not available");
  if (!url || !url->host()) return fail("the URL has no host");
  const bool tls = url->scheme() == "wss" || url->scheme() == "https";
  const std::string host = *url->host();
  std::string path = url->path().empty() ? "/" : url->path();
  if (url->query()) path += "?" + *url->query();
  const std::string hostHeader = core->request.value("Host").value_or(host);
  const auto origin = core->request.value("Origin");
  const auto protocol = core->request.value("Sec-WebSocket-Protocol");

  // The info holds bare pointers into the strings above, so they must live until
  // lws_client_connect_via_info() returns.
  lws_client_connect_info info{};
  info.context = service.context();
  info.address = host.c_str();
  info.port = url->port().value_or(tls ? 443 : 80);
  info.ssl_connection = tls ? LCCSCF_USE_SSL : 0;
  info.path = path.c_str();
  info.host = hostHeader.c_str();
  info.origin = origin ? origin->c_str() : nullptr;
  info.protocol = protocol ? protocol->c_str() : nullptr;
  info.ietf_version_or_minus_one = -1;
  info.userdata = core.get();
  // The library stores the connection here early, so callbacks made during the call already find
  // it.
  info.pwsi = &core->wsi;
  // Kept before connecting, because callbacks can use the bare `userdata` pointer while the call
  // is still running.
  service.keep(core);
  // The error callback may already have run inside the call and reported the failure; `finished`
  // then prevents a second report.
  if (!lws_client_connect_via_info(&info) && !core->finished) {
    service.drop(core.get());
    fail("cannot start the connection");
  }
}

// Called on the service thread for every connection event.
int Service::callback(lws* wsi, lws_callback_reasons reason, void*, void* in, std::size_t len) {
  auto& service = *instance_;
  // This event belongs to no connection, so it is handled before the core is looked up.
  if (reason == LWS_CALLBACK_EVENT_WAIT_CANCELLED) {
    service.runPosted();
    return 0;
  }
  auto* core = wsi ? static_cast<Core*>(lws_wsi_user(wsi)) : nullptr;
  if (!core) return 0;
  switch (reason) {
    case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER: {
      // The library's write position, moved on by each header added and bounded by `end`. A header
      // that does not fit returns -1, which gives up the connection.
      auto** cursor = static_cast<unsigned char**>(in);
      unsigned char* end = *cursor + len;
      for (const auto& [name, value] : core->request.allHTTPHeaderFields) {
        if (addedByTheLibrary(name)) continue;
        // The library expects the name with its colon.
        const std::string field = name + ":";
        if (lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>(field.c_str()),
                                        reinterpret_cast<const unsigned char*>(value.data()),
                                        static_cast<int>(value.size()), cursor, end)) {
          return -1;
        }
      }
      return 0;
    }
    case LWS_CALLBACK_CLIENT_ESTABLISHED: {
      std::optional<std::string> protocol;
      const int length = lws_hdr_total_length(wsi, WSI_TOKEN_PROTOCOL);
      if (length > 0) {
        // One more byte for the terminating null that lws_hdr_copy() writes; the resize below
        // takes it off again.
        std::string chosen(static_cast<std::size_t>(length) + 1, '\0');
        lws_hdr_copy(wsi, chosen.data(), length + 1, WSI_TOKEN_PROTOCOL);
        chosen.resize(static_cast<std::size_t>(length));
        protocol = chosen;
      }
      core->tellDelegate([protocol](auto& delegate, auto& task) { delegate.didOpen(task, protocol); });
      std::lock_guard lock(core->mutex);
      // Items queued or a close requested before the handshake was done have no writable event
      // pending, so one is asked for here.
      if (!core->outgoing.empty() || core->closeRequest) lws_callback_on_writable(wsi);
      return 0;
    }
    case LWS_CALLBACK_CLIENT_RECEIVE: {
      // The type is remembered from the start of the message, because continuation frames do not
      // carry it.
      if (lws_is_first_fragment(wsi) && core->partial.empty()) core->partialIsBinary = lws_frame_is_binary(wsi);
      const auto* bytes = static_cast<const std::uint8_t*>(in);
      core->partial.insert(core->partial.end(), bytes, bytes + len);
      // The message is complete only when its last frame has fully arrived. A single frame of
      // 10000 bytes may come as 4096, 4096 and 1808, with 5904, 1808 and 0 remaining; only the
      // third call goes on.
      if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi) > 0) return 0;
      auto message = core->partialIsBinary ? Message::binary(std::move(core->partial))
                                           : Message::text(std::string(core->partial.begin(), core->partial.end()));
      // The vector may have been moved from; clearing gives it a known empty state for the next
      // message.
      core->partial.clear();
      core->deliver(std::move(message));
      return 0;
    }
    case LWS_CALLBACK_CLIENT_RECEIVE_PONG: {
      Completion waiter;
      {
        std::lock_guard lock(core->mutex);
        // A pong nobody waits for is ignored. Otherwise it goes to the oldest ping, by order
        // alone, as the payload is not compared.
        if (core->pongWaiters.empty()) return 0;
        waiter = std::move(core->pongWaiters.front());
        core->pongWaiters.pop_front();
      }
      if (waiter) core->complete([waiter] { waiter(std::nullopt); });
      return 0;
    }
    case LWS_CALLBACK_CLIENT_WRITEABLE: {
      std::optional<Core::Outgoing> item;
      bool more = false;
      {
        std::lock_guard lock(core->mutex);
        // A close request goes ahead of the queue; items still unsent fail later in end().
        if (core->closeRequest) {
          const auto& [code, closeReason] = *core->closeRequest;
          // 1006 must not appear in a close frame, so the connection is dropped without one.
          if (code == abnormalClosure) return -1;
          const auto& text = closeReason.value_or(std::vector<std::uint8_t>{});
          lws_close_reason(wsi, static_cast<lws_close_status>(code), const_cast<unsigned char*>(text.data()),
                           std::min<std::size_t>(text.size(), 123));
          return -1;
        }
        if (core->outgoing.empty()) return 0;
        item = std::move(core->outgoing.front());
        core->outgoing.pop_front();
        more = !core->outgoing.empty();
        // Queued before the ping is written, so the waiter is in place when the pong arrives, and
        // end() finds it if none comes.
        if (item->kind == Core::Outgoing::Kind::ping) core->pongWaiters.push_back(std::move(item->completion));
      }
      // lws_write() puts the frame header into the LWS_PRE bytes in front of the payload, so they
      // must belong to the buffer.
      std::vector<unsigned char> buffer(LWS_PRE + item->bytes.size());
      if (!item->bytes.empty()) std::memcpy(buffer.data() + LWS_PRE, item->bytes.data(), item->bytes.size());
      const auto mode = item->kind == Core::Outgoing::Kind::text     ? LWS_WRITE_TEXT
                        : item->kind == Core::Outgoing::Kind::binary ? LWS_WRITE_BINARY
                                                                     : LWS_WRITE_PING;
      const int written = lws_write(wsi, buffer.data() + LWS_PRE, item->bytes.size(), mode);
      if (written < static_cast<int>(item->bytes.size())) return -1;
      // A ping's completion has moved to pongWaiters and waits for the pong.
      if (item->kind != Core::Outgoing::Kind::ping && item->completion) {
        core->complete([completion = std::move(item->completion)] { completion(std::nullopt); });
      }
      // One item is written per writable event, so the rest of the queue needs another event.
      if (more) lws_callback_on_writable(wsi);
      return 0;
    }
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE: {
      const auto* bytes = static_cast<const std::uint8_t*>(in);
      if (len >= 2) {
        // The code comes high byte first: 0x03 0xE8 gives 1000. The bytes after it are the reason.
        core->peerCloseCode = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
        core->peerCloseReason = std::vector<std::uint8_t>(bytes + 2, bytes + len);
      } else {
        // 1005 stands for a close frame without a code. It differs from 1006, so the close counts
        // as clean.
        core->peerCloseCode = 1005;
      }
      return 0;  // the library answers with the close frame
    }
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: {
      if (core->finished) return 0;
      core->finished = true;
      const std::string message = in ? std::string(static_cast<const char*>(in), len) : "the connection failed";
      const NetworkError error{NetworkError::Kind::connection, 0, message};
      core->tellDelegate([error](auto& delegate, auto& task) { delegate.didComplete(task, error); });
      core->end(error);
      service.dropLater(core);
      return 0;
    }
    case LWS_CALLBACK_CLIENT_CLOSED: {
      if (core->finished) return 0;
      core->finished = true;
      std::optional<std::pair<std::uint16_t, std::optional<std::vector<std::uint8_t>>>> local;
      {
        std::lock_guard lock(core->mutex);
        local = core->closeRequest;
      }
      // The peer's code wins over the one given to cancel(), and with neither the result is 1006.
      // After cancel(1000) and no close frame from the peer, the delegate gets 1000 and no error;
      // a connection that just breaks gives 1006 and an error.
      std::uint16_t code = abnormalClosure;
      std::optional<std::vector<std::uint8_t>> closeReason;
      if (core->peerCloseCode) {
        code = *core->peerCloseCode;
        closeReason = core->peerCloseReason;
      } else if (local) {
        code = local->first;
        closeReason = local->second;
      }
      const bool clean = code != abnormalClosure;
      // Both calls share one queued item, so didClose() comes directly before didComplete().
      core->tellDelegate([code, closeReason, clean](auto& delegate, auto& task) {
        delegate.didClose(task, code, closeReason);
        delegate.didComplete(task, clean ? std::nullopt
                                         : std::optional<NetworkError>(NetworkError{
                                               NetworkError::Kind::connection, 0, "the connection was lost"}));
      });
      core->end(closedError());
      service.dropLater(core);
      return 0;
    }
    case LWS_CALLBACK_WSI_DESTROY:
      // Cleared first, so work already posted does not touch the freed connection. The drop comes
      // last because it may free the core.
      core->wsi = nullptr;
      service.drop(core);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

std::shared_ptr<WebSocketTask> WebSocketTask::make(URLRequest request, std::weak_ptr<Delegate> delegate,
                                                   std::shared_ptr<dispatch::Queue> delegateQueue) {
  auto core = std::make_shared<Core>();
  core->request = std::move(request);
  core->delegate = std::move(delegate);
  core->delegateQueue = std::move(delegateQueue);
  std::shared_ptr<WebSocketTask> task(new WebSocketTask(core));
  // Set after construction, since a weak pointer can only be taken once a shared one owns the
  // task.
  core->owner = task;
  return task;
}

WebSocketTask::~WebSocketTask() {
  // Set first, so delegate calls already queued are skipped. The posted work holds the core and
  // has the library close a live connection from its own loop.
  core_->abandoned = true;
  Service::shared().post([core = core_] {
    if (core->wsi && !core->finished) lws_set_timeout(core->wsi, PENDING_TIMEOUT_AWAITING_PROXY_RESPONSE, LWS_TO_KILL_ASYNC);
  });
}

void WebSocketTask::resume() {
  Service::shared().post([core = core_] {
    // Checked on the service thread, where these fields belong. A repeated resume() does nothing
    // while a connection exists or after it has finished.
    if (!core->wsi && !core->finished) connect(core);
  });
}

void WebSocketTask::receive(std::function<void(ReceiveResult)> completion) {
  std::optional<ReceiveResult> ready;
  {
    std::lock_guard lock(core_->mutex);
    // Stored messages come before the end error, so those that arrived before the close can still
    // be read.
    if (!core_->received.empty()) {
      ready = std::move(core_->received.front());
      core_->received.pop_front();
    } else if (core_->ended) {
      ready = core_->endError.value_or(closedError());
    } else {
      core_->receivers.push_back(std::move(completion));
      return;
    }
  }
  core_->complete([completion = std::move(completion), result = std::move(*ready)] { completion(result); });
}

namespace {

// Shared path of send() and sendPing(), which keeps pings and messages in call order. After a
// close request or the end, the item fails through the delegate queue and is not queued.
void enqueue(const std::shared_ptr<WebSocketTask::Core>& core, WebSocketTask::Core::Outgoing item) {
  {
    std::lock_guard lock(core->mutex);
    if (core->ended || core->closeRequest) {
      const NetworkError error = core->endError.value_or(closedError());
      if (item.completion) core->complete([completion = std::move(item.completion), error] { completion(error); });
      return;
    }
    core->outgoing.push_back(std::move(item));
  }
  // Posted after the item is queued, so the writable event finds it. Before the connection exists
  // this does nothing, and the established event asks for the write.
  Service::shared().post([core] {
    if (core->wsi && !core->finished) lws_callback_on_writable(core->wsi);
  });
}

}  // namespace

void WebSocketTask::send(Message message, Completion completion) {
  using Kind = Core::Outgoing::Kind;
  if (message.kind == Message::Kind::string) {
    enqueue(core_, {Kind::text, std::vector<std::uint8_t>(message.string.begin(), message.string.end()), std::move(completion)});
  } else {
    enqueue(core_, {Kind::binary, std::move(message.data), std::move(completion)});
  }
}

void WebSocketTask::sendPing(Completion pongReceiveHandler) {
  enqueue(core_, {Core::Outgoing::Kind::ping, {}, std::move(pongReceiveHandler)});
}

void WebSocketTask::cancel(std::uint16_t closeCode, std::optional<std::vector<std::uint8_t>> reason) {
  {
    std::lock_guard lock(core_->mutex);
    // The first request wins; a later code or reason is ignored.
    if (core_->ended || core_->closeRequest) return;
    core_->closeRequest = std::make_pair(closeCode, std::move(reason));
  }
  // Before resume() there is no connection to wake; the request stays in the core and is acted on
  // once the handshake is done.
  Service::shared().post([core = core_] {
    if (core->wsi && !core->finished) lws_callback_on_writable(core->wsi);
  });
}

}  // namespace platform::net
