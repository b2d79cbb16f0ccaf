#include "tests/api/realtime/RealtimeSupport.hpp"

#include <filesystem>
#include <stdexcept>

#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/Semaphore.hpp"
#include "platform/net/URLSession.hpp"

namespace talvik::test {

void FakeEngine::registerDelegate(std::weak_ptr<websocket::EngineDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void FakeEngine::start(websocket::URLRequest request) {
  std::lock_guard lock(mutex_);
  ++starts_;
  lastRequest_ = std::move(request);
}

void FakeEngine::stop(std::uint16_t closeCode) {
  std::lock_guard lock(mutex_);
  stops_.push_back(closeCode);
}

void FakeEngine::forceStop() {}

void FakeEngine::write(websocket::Data data, websocket::FrameOpCode opcode, websocket::WriteCompletion completion) {
  {
    std::lock_guard lock(mutex_);
    writes_.push_back({opcode, std::string(data.begin(), data.end())});
  }
  if (completion) completion();
}

void FakeEngine::write(const std::string& string, websocket::WriteCompletion completion) {
  write(websocket::toData(string), websocket::FrameOpCode::textFrame, std::move(completion));
}

void FakeEngine::deliver(websocket::WebSocketEvent event) {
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
    if (port > 0) entry["port"] = port;
    config["REALTIME_BASE_URL"] = Dictionary{{"development", entry}};
  }
  return config;
}

DevBackend::DevBackend(const std::vector<std::string>& extraArguments) {
  const std::filesystem::path source = TALVIK_SOURCE_DIR;
  const auto directory = source / "tools" / "dev-backend";
  if (!std::filesystem::exists(directory / "node_modules")) {
    throw std::runtime_error("dev backend packages missing: run scripts/setup");
  }
  std::vector<std::string> command{"node", (directory / "server.js").string(), "--port", "0", "--time-scale", "0",
                                   "--quiet", "--app-key", appKey_};
  command.insert(command.end(), extraArguments.begin(), extraArguments.end());
  process_ = std::make_unique<Subprocess>(command);
  const std::string ready = "dev-backend listening on 127.0.0.1:";
  while (auto line = process_->readLine(15.0)) {
    if (line->rfind(ready, 0) == 0) {
      port_ = std::stoi(line->substr(ready.size()));
      break;
    }
  }
  if (port_ == 0) throw std::runtime_error("the dev backend did not report its port");
}

DevBackend::Answer DevBackend::request(const std::string& method, const std::string& url,
                                       const std::vector<std::pair<std::string, std::string>>& headers,
                                       const std::optional<std::string>& body) {
  platform::net::URLRequest request(platform::URL::parse(url), 10.0);
  request.httpMethod = method;
  for (const auto& [name, value] : headers) request.setValue(value, name);
  if (body) request.httpBody = std::vector<std::uint8_t>(body->begin(), body->end());
  struct Outcome {
    platform::dispatch::Semaphore done;
    platform::net::DataTaskResult result;
  };
  auto outcome = std::make_shared<Outcome>();
  platform::net::URLSession::shared()
      ->dataTask(
          request,
          [outcome](platform::net::DataTaskResult result) {
            outcome->result = std::move(result);
            outcome->done.signal();
          },
          platform::dispatch::Queue::global())
      ->resume();
  if (!outcome->done.waitFor(15.0)) throw std::runtime_error("no answer from the dev backend to " + url);
  const auto& result = outcome->result;
  if (result.error || !result.response) throw std::runtime_error("request to " + url + " failed");
  Answer answer;
  answer.status = result.response->statusCode;
  const std::string text(result.data->begin(), result.data->end());
  answer.body = nlohmann::json::parse(text, nullptr, false);
  return answer;
}

nlohmann::json DevBackend::control(const std::string& method, const std::string& path, const nlohmann::json& body) {
  auto answer = request(method, httpBase() + "/__control/" + path, {},
                        method == "GET" ? std::nullopt : std::optional<std::string>(body.dump()));
  EXPECT_EQ(answer.status, 200) << method << " " << path << ": " << answer.body.dump();
  return answer.body;
}

DevBackend::Answer DevBackend::call(const std::string& method, const std::string& path,
                                    const std::optional<std::string>& token, const std::optional<nlohmann::json>& body,
                                    const std::optional<std::string>& botKey) {
  std::vector<std::pair<std::string, std::string>> headers{
      {"talvik-chat-client", "ios"},           {"talvik-chat-uuid", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {"talvik-chat-version", "0.1.0"},        {"talvik-host-app-name", "Realtime Tests"},
      {"talvik-host-app-package", "com.talvik.tests"}, {"talvik-host-app-version", "1.0"},
      {"talvik-host-app-version-code", "1"},   {"Content-Type", "application/json"},
  };
  if (token) headers.emplace_back("talvik-chatbubble-token", *token);
  if (botKey) headers.emplace_back("talvik-bot-key", *botKey);
  return request(method, httpBase() + "/api/" + path, headers,
                 body ? std::optional<std::string>(body->dump()) : std::nullopt);
}

DevBackend::Chat DevBackend::connectChat() {
  auto answer = call("POST", "connect?tz=Europe%2FHelsinki", std::nullopt, std::nullopt, "realtime-tests");
  if (answer.status != 200) throw std::runtime_error("connect failed: " + answer.body.dump());
  return {answer.body.at("chat_id").dump(), answer.body.at("token").get<std::string>()};
}

PusherAuthorizer DevBackend::authorizer(const std::string& token) {
  return [this, token](const std::string& socketId, const std::string& channelName) {
    return Promise<std::string>(platform::dispatch::Queue::global(), [=, this](auto fulfill, auto reject) {
      auto answer = call("POST", "auth/pusher", token, nlohmann::json{{"socket_id", socketId}, {"channel_name", channelName}});
      if (answer.status == 200) {
        fulfill(answer.body.at("auth").get<std::string>());
      } else {
        reject(TalvikSDKError::httpError(answer.status));
      }
    });
  };
}

std::vector<nlohmann::json> DevBackend::frames(long since) {
  auto body = control("GET", "realtime/frames?since=" + std::to_string(since));
  return body.at("frames").get<std::vector<nlohmann::json>>();
}

long DevBackend::lastFrameSeq() {
  auto all = frames();
  return all.empty() ? 0 : all.back().at("seq").get<long>();
}

void subscribeLikeTheClient(const std::shared_ptr<PusherSocket>& pusher, const PusherAuthorizer& authorize,
                            const std::string& channel, PusherSocket::ChannelHandler handler) {
  auto socketId = pusher->socketId();
  if (!socketId) return;
  std::weak_ptr<PusherSocket> weak = pusher;
  authorize(*socketId, channel).then([weak, channel, handler](const std::string& signature) {
    auto self = weak.lock();
    if (!self || !self->socket()) return;
    self->socket()->once("pusher_internal:subscription_succeeded", [weak, channel, handler](const json::Object& data) {
      const auto* members = data.dictionary();
      auto named = members ? members->find("channel") : json::Object::Dictionary::const_iterator{};
      if (!members || named == members->end() || !named->second.string() || *named->second.string() != channel) return;
      if (auto owner = weak.lock()) owner->setChannelCallback(channel, handler);
    });
    if (self->socket()->isConnected()) {
      self->socket()->emit("pusher:subscribe",
                           json::Object(json::Object::Dictionary{{"auth", signature}, {"channel", channel}}));
    }
  });
}

}  // namespace talvik::test
