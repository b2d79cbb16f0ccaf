#include "websocket/NativeEngine.hpp"

#include "websocket/HTTPWSHeader.hpp"
#include "websocket/Utf8.hpp"

namespace websocket {

void NativeEngine::registerDelegate(std::weak_ptr<EngineDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void NativeEngine::broadcast(WebSocketEvent event) {
  std::shared_ptr<EngineDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_.lock();
  }
  if (delegate) delegate->didReceive(std::move(event));
}

std::shared_ptr<NativeEngine::Task> NativeEngine::currentTask() {
  std::lock_guard lock(mutex_);
  return task_;
}

void NativeEngine::start(URLRequest request) {
  // A session of its own per start, with a serial queue for its callbacks.
  auto task = Task::make(std::move(request), weak_from_this(),
                         platform::dispatch::Queue::makeSerial("com.talvik.websocket.nativeengine"));
  {
    std::lock_guard lock(mutex_);
    task_ = task;
  }
  readNext();
  task->resume();
}

void NativeEngine::readNext() {
  auto task = currentTask();
  if (!task) return;
  task->receive([weak = weak_from_this()](Task::ReceiveResult result) {
    auto self = weak.lock();
    if (!self) return;
    if (auto* failure = std::get_if<platform::net::NetworkError>(&result)) {
      return self->broadcast(WebSocketEvent::error(Error(*failure)));
    }
    auto& message = std::get<Task::Message>(result);
    if (message.kind == Task::Message::Kind::string) {
      self->broadcast(WebSocketEvent::text(std::move(message.string)));
    } else {
      self->broadcast(WebSocketEvent::binary(std::move(message.data)));
    }
    self->readNext();
  });
}

void NativeEngine::stop(std::uint16_t closeCode) {
  if (auto task = currentTask()) task->cancel(closeCode);
}

void NativeEngine::forceStop() {
  if (auto task = currentTask()) task->cancel(Task::abnormalClosure);
}

void NativeEngine::send(Task::Message message, WriteCompletion completion) {
  auto task = currentTask();
  if (!task) return;
  task->send(std::move(message), [completion = std::move(completion)](auto) {
    if (completion) completion();
  });
}

void NativeEngine::write(const std::string& string, WriteCompletion completion) {
  send(Task::Message::text(string), std::move(completion));
}

void NativeEngine::write(Data data, FrameOpCode opcode, WriteCompletion completion) {
  switch (opcode) {
    case FrameOpCode::textFrame:
      if (!isValidUtf8(data)) return;
      return send(Task::Message::text(std::string(data.begin(), data.end())), std::move(completion));
    case FrameOpCode::binaryFrame: return send(Task::Message::binary(std::move(data)), std::move(completion));
    case FrameOpCode::ping: {
      // The task's ping carries no payload.
      auto task = currentTask();
      if (!task) return;
      return task->sendPing([completion = std::move(completion)](auto) {
        if (completion) completion();
      });
    }
    default: return;
  }
}

void NativeEngine::didOpen(Task&, const std::optional<std::string>& protocol) {
  broadcast(WebSocketEvent::connected(Headers{{HTTPWSHeader::protocolName, protocol.value_or("")}}));
}

void NativeEngine::didClose(Task&, std::uint16_t closeCode, const std::optional<std::vector<std::uint8_t>>& reason) {
  std::string text;
  if (reason && isValidUtf8(*reason)) text.assign(reason->begin(), reason->end());
  broadcast(WebSocketEvent::disconnected(std::move(text), closeCode));
}

void NativeEngine::didComplete(Task&, const std::optional<platform::net::NetworkError>& error) {
  broadcast(WebSocketEvent::error(error ? std::optional<Error>(*error) : std::nullopt));
}

}  // namespace websocket
