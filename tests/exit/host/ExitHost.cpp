// A host that embeds the client, brings it to one moment of its life and
// leaves the process right there, by returning from main or by calling exit():
//
//   talvik-exit-host <moment> <return|exit> [<backend port> <resources directory>]
//
// It prints "reached <moment>" once there, and "connected" on the way for the
// moments whose test acts on the backend at that point. A moment it cannot
// reach ends it with status 3.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/keychain/MemoryItemStore.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define EXIT_HOST_ADDRESS_SANITIZER 1
#elif defined(__SANITIZE_THREAD__)
#define EXIT_HOST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EXIT_HOST_ADDRESS_SANITIZER 1
#elif __has_feature(thread_sanitizer)
#define EXIT_HOST_THREAD_SANITIZER 1
#endif
#endif

namespace {

using platform::dispatch::MainLoop;
using platform::dispatch::Queue;
using talvik::ChatConnectionState;
using talvik::Session;
using talvik::TalvikChatClient;

constexpr double patience = 15.0;

bool runUntil(const std::function<bool()>& done) { return MainLoop::shared().runUntil(done, patience); }

// Serves the main loop for a while, so that what was just started is under way.
void runFor(double seconds) {
  MainLoop::shared().runUntil([] { return false; }, seconds);
}

void say(const std::string& line) { std::cout << line << std::endl; }

bool started() {
  TalvikChatClient::start("exit-bot");
  return TalvikChatClient::shared() != nullptr;
}

bool connecting() {
  if (!started()) return false;
  TalvikChatClient::displayChat();
  return runUntil([] { return TalvikChatClient::connectionState() == ChatConnectionState::connecting; });
}

bool connected() {
  if (!connecting()) return false;
  const bool ready = runUntil([] {
    auto client = TalvikChatClient::shared();
    auto socket = client->pusherSocket();
    return TalvikChatClient::connectionState() == ChatConnectionState::connected && socket &&
           !socket->channelCallbacks().empty() && client->realtimeIsConnected() == true;
  });
  if (ready) say("connected");
  return ready;
}

// A fault on a worker thread while the process exits: the sanitizer's report
// must end the process.
bool reportAtExit() {
#if defined(EXIT_HOST_ADDRESS_SANITIZER) || defined(EXIT_HOST_THREAD_SANITIZER)
  // The fault comes once the task is running, so the exit waits for it.
  static std::atomic<bool> running{false};
#if defined(EXIT_HOST_THREAD_SANITIZER)
  [[maybe_unused]] static volatile int unguarded = 0;
#endif
#if defined(EXIT_HOST_ADDRESS_SANITIZER)
  auto* freed = new int(7);
  delete freed;
  Queue::global()->async([freed] {
    running = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::cout << *static_cast<volatile int*>(freed) << std::endl;
  });
#else
  Queue::global()->async([] {
    running = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    unguarded = 2;
  });
#endif
  while (!running) std::this_thread::yield();
#if defined(EXIT_HOST_THREAD_SANITIZER)
  unguarded = 1;
#endif
  return true;
#else
  say("no sanitizer");
  return false;
#endif
}

const std::map<std::string, std::function<bool()>>& moments() {
  static const std::map<std::string, std::function<bool()>> table{
      {"idle", [] { return true; }},
      {"started", [] { return started() && runUntil([] { return Session::settingsLoaded().value(); }); }},
      // The backend holds the answer of the request the moment waits in.
      {"settings-held", [] { return started() && (runFor(0.3), true); }},
      {"connect-held", [] { return connecting() && (runFor(0.3), true); }},
      // Past the connect request, the socket's upgrade is held.
      {"upgrade-held", [] { return connecting() && (runFor(1.5), true); }},
      {"connected", connected},
      {"mid-request",
       [] {
         if (!connected()) return false;
         TalvikChatClient::shared()->fetchLatestMessages();
         runFor(0.3);
         return true;
       }},
      // The test drops the socket and refuses new ones once connected.
      {"reconnecting",
       [] {
         return connected() && runUntil([] { return TalvikChatClient::shared()->realtimeIsConnected() != true; }) &&
                (runFor(1.0), true);
       }},
      {"timers",
       [] {
         if (!connected()) return false;
         static auto timer = platform::dispatch::Timer::once(60.0, [] {});
         Queue::main()->asyncAfter(platform::dispatch::seconds(60.0), [] {});
         Queue::global()->asyncAfter(platform::dispatch::seconds(60.0), [] {});
         Queue::makeSerial("exit-host")->asyncAfter(platform::dispatch::seconds(0.2), [] {});
         return true;
       }},
      // The test floods the channel once connected.
      {"flood", [] { return connected() && (runFor(0.5), true); }},
      {"report", reportAtExit},
  };
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::cerr << "usage: talvik-exit-host <moment> <return|exit> [<backend port> <resources directory>]\n";
    return 2;
  }
  const std::string moment = argv[1];
  const bool callsExit = std::string(argv[2]) == "exit";
  const auto found = moments().find(moment);
  if (found == moments().end()) {
    std::cerr << "talvik-exit-host: no moment \"" << moment << "\"\n";
    return 2;
  }
  MainLoop::shared().bindToCurrentThread();
  platform::SecureItemStore::setShared(std::make_shared<platform::MemoryItemStore>());
  if (argc == 5) {
    talvik::ResourceBundle::setDirectory(argv[4]);
  }
  if (!found->second()) {
    say("could not reach " + moment);
    return 3;
  }
  say("reached " + moment);
  if (callsExit) std::exit(0);
  return 0;
}
