// Starts a chat without screens, prints the connection state as it changes and
// the bot's first message, and exits with 0 once that message is there; with 1
// when connecting fails or no bot message comes within 30 s. The message shows
// as text only: what in it would act on the terminal shows as escapes.
//   talvik-start-chat [bot-key]
#include <iostream>
#include <memory>

#include <Talvik/client/HeadlessChatPresentation.hpp>
#include <Talvik/client/Session.hpp>
#include <Talvik/client/TalvikChatClient.hpp>
#include <Talvik/model/conversation/ChatMessage.hpp>
#include <platform/dispatch/MainLoop.hpp>
#include <platform/dispatch/Queue.hpp>
#include <platform/dispatch/Timer.hpp>
#include <platform/foundation/VisibleText.hpp>

int main(int argc, char** argv) {
  using talvik::ChatConnectionState;
  using talvik::TalvikChatClient;
  auto& loop = platform::dispatch::MainLoop::shared();
  auto main = platform::dispatch::Queue::main();
  int status = 1;

  // No screens: showing the chat only records that it is shown.
  TalvikChatClient::setChatPresentation(std::make_shared<talvik::HeadlessChatPresentation>());
  TalvikChatClient::start(argc > 1 ? argv[1] : "demo-bot");

  auto state =
      TalvikChatClient::connectionStatePublisher().receiveOn(main).sink([&loop](const ChatConnectionState& value) {
        std::cout << "connection: " << talvik::caseName(value) << std::endl;
        if (value == ChatConnectionState::failed) loop.stop();
      });
  auto messages = talvik::Session::shared()->messagesPublisher().receiveOn(main).sink(
      [&loop, &status](const talvik::MessageList& list) {
        for (const auto& message : list) {
          if (!message || message->sender != talvik::ChatMessageSender::bot) continue;
          std::cout << "bot: " << platform::visibleText(message->text.value_or("")) << std::endl;
          status = 0;
          loop.stop();
          return;
        }
      });
  // Connecting starts when the chat is shown.
  TalvikChatClient::displayChat();
  auto deadline = platform::dispatch::Timer::once(30.0, [&loop] { loop.stop(); });

  loop.run();
  return status;
}
