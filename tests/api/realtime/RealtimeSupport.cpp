/*
 * Implements the helpers of the realtime tests: an engine that records calls without opening a
 * connection, filters over captured log lines, a configuration builder and queries for the frames
 * the dev backend received. One mutex guards the engine's state, and its getters return copies, so
 * a test can read them while another thread records. Callbacks and the delegate are called only
 * after the lock is released, since they may call back into the engine and the mutex isn't
 * recursive.
 */
#include "tests/api/realtime/RealtimeSupport.hpp"

#include "Talvik/core/LogHelper.hpp"
#include "platform/dispatch/Queue.hpp"

namespace talvik::test {

void FakeEngine::registerDelegate(std::weak_ptr<websocket::EngineDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void FakeEngine::start(websocket::URLRequest request) {
  // Copied under the lock and run outside it: a hook that calls deliver() takes the same mutex and
  // would otherwise deadlock. The start is already counted by then, so the hook sees it in
  // starts().
  std::function<void()> onStart;
  {
    std::lock_guard lock(mutex_);
    ++starts_;
    lastRequest_ = std::move(request);
    onStart = onStart_;
  }
  if (onStart) onStart();
}

void FakeEngine::setOnStart(std::function<void()> onStart) {
  std::lock_guard lock(mutex_);
  onStart_ = std::move(onStart);
}

void FakeEngine::stop(std::uint16_t closeCode) {
  std::lock_guard lock(mutex_);
  stops_.push_back(closeCode);
}

// Records nothing, so stops() lists only the codes passed to stop().
void FakeEngine::forceStop() {}

void FakeEngine::write(websocket::Data data, websocket::FrameOpCode opcode, websocket::WriteCompletion completion) {
  {
    std::lock_guard lock(mutex_);
    writes_.push_back({opcode, std::string(data.begin(), data.end())});
  }
  // Completes at once on the caller's thread, after the write is recorded, so the completion can
  // already find it in writes().
  if (completion) completion();
}

void FakeEngine::write(const std::string& string, websocket::WriteCompletion completion) {
  write(websocket::toData(string), websocket::FrameOpCode::textFrame, std::move(completion));
}

void FakeEngine::deliver(websocket::WebSocketEvent event) {
  // The strong reference keeps the delegate alive through didReceive. If none is registered or it
  // is gone, the event is dropped.
  std::shared_ptr<websocket::EngineDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_.lock();
  }
  if (delegate) delegate->didReceive(std::move(event));
}

int FakeEngine::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

std::vector<std::uint16_t> FakeEngine::stops() const {
  std::lock_guard lock(mutex_);
  return stops_;
}

std::vector<FakeEngine::Write> FakeEngine::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::optional<websocket::URLRequest> FakeEngine::lastRequest() const {
  std::lock_guard lock(mutex_);
  return lastRequest_;
}

std::vector<std::string> RealtimeLogs::socketLines() const {
  const std::string marker = LogHelper::emojiPrefix(LogType::default_);
  std::vector<std::string> lines;
  for (const auto& entry : log_.entries()) {
    if (entry.category != "Socket") continue;
    auto text = entry.message;
    // Strips the marker only at the start of a message; the same characters further in stay.
    if (text.rfind(marker, 0) == 0) text.erase(0, marker.size());
    lines.push_back(text);
  }
  return lines;
}

std::size_t RealtimeLogs::consoleCount(const std::string& line) const {
  std::size_t count = 0;
  for (const auto& each : console_.lines()) count += each == line ? 1 : 0;
  return count;
}

platform::plist::Value::Dictionary realtimeConfig(const std::optional<std::string>& host, int port) {
  using Dictionary = platform::plist::Value::Dictionary;
  auto config = ConfigFixture::developmentConfig();
  config["whereami"] = "local";
  if (host) {
    Dictionary entry{{"host", *host}};
    // A port of 0, the default, leaves the entry with its host alone.
    if (port > 0) entry["port"] = port;
    config["REALTIME_BASE_URL"] = Dictionary{{"development", entry}};
  }
  return config;
}

std::vector<nlohmann::json> receivedFrames(const DevBackend& backend, long since) {
  auto body = backend.control("GET", "realtime/frames?since=" + std::to_string(since));
  // A reply without "frames" throws here instead of passing for an empty list.
  return body.at("frames").get<std::vector<nlohmann::json>>();
}

long lastFrameSeq(const DevBackend& backend) {
  auto all = receivedFrames(backend);
  // Takes the last entry as the newest, so it relies on the backend listing frames by rising seq.
  // With no frames it gives 0, the default `since` of receivedFrames.
  return all.empty() ? 0 : all.back().at("seq").get<long>();
}

void subscribeLikeTheClient(const std::shared_ptr<PusherSocket>& pusher, const std::string& channel,
                            PusherSocket::ChannelHandler handler) {
  pusher->subscribe(channel, std::move(handler));
}

}  // namespace talvik::test
