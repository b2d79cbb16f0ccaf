#pragma once

#include <memory>
#include <mutex>

#include "platform/net/WebSocketTask.hpp"
#include "websocket/Engine.hpp"

namespace websocket {

// Hands the whole protocol to the platform's WebSocket task and translates
// its callbacks into events. Events come on the task's delegate queue.
class NativeEngine : public Engine,
                     public platform::net::WebSocketTask::Delegate,
                     public std::enable_shared_from_this<NativeEngine> {
public:
  using Task = platform::net::WebSocketTask;

  NativeEngine() = default;

  void registerDelegate(std::weak_ptr<EngineDelegate> delegate) override;
  void start(URLRequest request) override;
  void stop(std::uint16_t closeCode) override;
  void forceStop() override;
  void write(const std::string& string, WriteCompletion completion) override;
  // Text (valid UTF-8 only), binary and ping; other opcodes send nothing.
  void write(Data data, FrameOpCode opcode, WriteCompletion completion) override;

  void didOpen(Task& task, const std::optional<std::string>& protocol) override;
  void didClose(Task& task, std::uint16_t closeCode, const std::optional<std::vector<std::uint8_t>>& reason) override;
  void didComplete(Task& task, const std::optional<platform::net::NetworkError>& error) override;

private:
  void readNext();
  void broadcast(WebSocketEvent event);
  std::shared_ptr<Task> currentTask();
  void send(Task::Message message, WriteCompletion completion);

  std::mutex mutex_;  // guards the fields below
  std::shared_ptr<Task> task_;
  std::weak_ptr<EngineDelegate> delegate_;
};

}  // namespace websocket
