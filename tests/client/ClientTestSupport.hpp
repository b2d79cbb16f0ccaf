/*
 * Gives client tests a process whose surroundings they control: virtual time, an in-memory
 * keychain, a config service that answers from a prepared promise, and captured log and console
 * output. ClientTest installs these before a test and takes them down after it; startClient then
 * starts the client and runs the virtual clock until nothing is left to do. Later work also waits
 * for that clock, so a test has to move it before it checks a result. The free functions build
 * messages with fixed dates and reduce lists to ids for comparison.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/api/ConfigService.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "Talvik/core/Resolver.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/MemoryItemStore.hpp"
#include "platform/log/LogCapture.hpp"

namespace talvik::testing {

// Answers every fetch with the promise the test prepared.
class FakeConfigService : public ConfigServiceProtocol {
public:
  // Each fetch returns this same promise, so a test that wants another outcome assigns a new one
  // before the fetch. The default is already fulfilled, with one language and the bot id 42.
  Promise<ConfigFetchResult> answer = Promise<ConfigFetchResult>::fulfilled(
      ConfigFetchResult{{Language{"en", "English", std::nullopt, true, true, false}}, "42"});
  std::atomic<int> fetches{0};

  Promise<ConfigFetchResult> fetchConfig(const std::string&) override {
    ++fetches;
    return answer;
  }
};

// Stands for the client the session's timers call.
class FakeSessionClient : public SessionClient {
public:
  std::atomic<int> fetches{0};
  std::atomic<int> reconnects{0};
  // Handed out unchanged by realtimeIsConnected(); empty until a test sets it, which is neither
  // connected nor disconnected.
  std::optional<bool> realtime;

  void fetchLatestMessages() override { ++fetches; }
  void reconnectSocketIfNeeded() override { ++reconnects; }
  std::optional<bool> realtimeIsConnected() const override { return realtime; }
  void setMessageIdMapping(const std::string&, const std::string&) override {}
};

// A started client on virtual time with an in-memory keychain and captured
// console and log lines; everything process-wide is reset around each test.
class ClientTest : public ::testing::Test {
protected:
  ClientTest() {
    // Comes first, so that a runtime left from before is gone when the new store and factory are
    // put in place.
    resetProcessState();
    platform::SecureItemStore::setShared(store);
    // The lambda holds its own reference to the service, so the client asks the very object whose
    // answer and count the test handles.
    TalvikChatClient::setConfigServiceFactory([service = configService] { return service; });
    streamSubscription = LogUtils::logStream().sink([this](const LogMessage& entry) {
      std::lock_guard lock(streamMutex);
      streamed.push_back(stripPrefix(entry.message));
    });
  }

  ~ClientTest() override {
    // Runs the remaining timers and tasks while the runtime and the fixture's members still exist.
    clock.runUntilIdle();
    resetProcessState();
    platform::SecureItemStore::setShared(nullptr);
  }

  static void resetProcessState() { TalvikRuntime::shutdown(); }

  static std::shared_ptr<SessionState> sessionState() { return TalvikRuntime::current()->sessionState(); }

  // On return the config answer has been handled if its promise was settled; with a pending
  // promise the settings are still open.
  void startClient() {
    TalvikChatClient::start("bot-key");
    clock.runUntilIdle();
  }

  // The log messages without the level marker and prefix.
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const auto& message : log.messages()) lines.push_back(stripPrefix(message));
    return lines;
  }

  bool logged(const std::string& line) const {
    auto lines = logLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  long loggedCount(const std::string& line) const {
    auto lines = logLines();
    return std::count(lines.begin(), lines.end(), line);
  }

  // Cuts after the first prefix found, wherever it stands: in "X TalvikSDK - hello" it starts at 2
  // and is 12 long, so the text from 14, "hello", is left. Without the prefix the cut is after the
  // first blank, and a message with no blank comes back whole.
  static std::string stripPrefix(const std::string& message) {
    static const std::string prefix = "TalvikSDK - ";
    auto marker = message.find(prefix);
    if (marker != std::string::npos) return message.substr(marker + prefix.size());
    // Entries made before the prefix was set carry only the level marker.
    auto blank = message.find(' ');
    return blank == std::string::npos ? message : message.substr(blank + 1);
  }

  std::vector<std::string> consoleLinesStartingWith(const std::string& start) const {
    std::vector<std::string> lines;
    for (const auto& line : console.lines()) {
      if (line.rfind(start, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  // Every log entry, also those the level filter keeps from the system log.
  std::vector<std::string> streamedLines() {
    // Returns a copy made under the lock, so the caller can walk it while further entries come in.
    std::lock_guard lock(streamMutex);
    return streamed;
  }

  std::mutex streamMutex;
  std::vector<std::string> streamed;
  // Declared after the mutex and the vector its callback uses, and so destroyed before them: no
  // entry can reach them once they are gone.
  platform::reactive::AnyCancellable streamSubscription;
  platform::dispatch::VirtualClock clock;
  platform::ConsoleCapture console;
  platform::log::LogCapture log;
  // Initialised where it is declared, so it exists when the constructor body hands it to the
  // keychain.
  std::shared_ptr<platform::MemoryItemStore> store = std::make_shared<platform::MemoryItemStore>();
  std::shared_ptr<FakeConfigService> configService = std::make_shared<FakeConfigService>();
};

// A server message stamped `second` seconds after a fixed instant, or a user message.
inline std::shared_ptr<ChatMessage> message(const std::string& id, int second, bool fromUser = false,
                                            std::optional<std::string> localId = std::nullopt) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.persistentLocalId = std::move(localId);
  fields.created = "t+" + std::to_string(second);
  // The base, 438,000 hours after Date{}, is the same in each run, so equal seconds give equal
  // dates. It leaves ample room for negative seconds, which some list tests use.
  fields.createdAsDate = Date{} + std::chrono::hours(24 * 365 * 50) + std::chrono::seconds(second);
  fields.isFromUser = fromUser;
  fields.sender = fromUser ? ChatMessageSender::user : ChatMessageSender::bot;
  return ChatMessage::make(std::move(fields));
}

inline std::vector<std::string> ids(const MessageList& messages) {
  std::vector<std::string> result;
  for (const auto& item : messages) result.push_back(item->id());
  return result;
}

}  // namespace talvik::testing
