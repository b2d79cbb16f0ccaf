// The minimal embedding: start the client, follow its published state and the
// message list, run the main loop. With the dev backend on the configured
// settings host (node tools/dev-backend/server.js --port 8080):
//
//   talvik-start-chat [bot-key]
//
// It stops once the remote settings are loaded, or after ten seconds.
#include <iostream>
#include <string>

#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/Timer.hpp"

int main(int argc, char** argv) {
  using talvik::TalvikChatClient;
  auto& loop = platform::dispatch::MainLoop::shared();
  loop.bindToCurrentThread();
  auto main = platform::dispatch::Queue::main();
  std::string botKey = argc > 1 ? argv[1] : "demo-bot";

  auto state = TalvikChatClient::connectionStatePublisher().receiveOn(main).sink(
      [](const talvik::ChatConnectionState& value) {
        std::cout << "connection state: " << talvik::caseName(value) << "\n";
      });
  auto started = TalvikChatClient::isStartedPublisher().receiveOn(main).sink(
      [](const bool& value) { std::cout << "started: " << (value ? "yes" : "no") << "\n"; });

  TalvikChatClient::start(botKey);
  if (!TalvikChatClient::shared()) return 1;

  auto messages = talvik::Session::shared()->messagesPublisher().receiveOn(main).sink(
      [](const talvik::MessageList& list) { std::cout << "messages: " << list.size() << "\n"; });
  auto loaded = talvik::Session::settingsLoaded().publisher().receiveOn(main).sink([&loop](const bool& value) {
    if (!value) return;
    std::cout << "settings loaded: bot " << talvik::Session::botId().value_or("?") << ", "
              << talvik::Session::languages().size() << " languages\n";
    loop.stop();
  });
  auto failed = TalvikChatClient::connectionStatePublisher().sink([&loop](const talvik::ChatConnectionState& value) {
    if (value == talvik::ChatConnectionState::failed) loop.stop();
  });
  auto deadline = platform::dispatch::Timer::once(10.0, [&loop] { loop.stop(); });

  loop.run();
  return talvik::Session::settingsLoaded().value() ? 0 : 1;
}
