#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Options.hpp"
#include "Talvik/client/ChatConnectionState.hpp"
#include "Talvik/client/TalvikSDKConfig.hpp"
#include "TerminalChatScreen.hpp"
#include "TerminalFeedback.hpp"
#include "TerminalForm.hpp"
#include "TerminalOutput.hpp"
#include "Transcript.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/reactive/AnyCancellable.hpp"

namespace chatcli {

// The host application: starts the client, shows the chat, prints what the
// client publishes and turns the user's lines into the library's operations.
// Main queue only.
class ChatHost {
public:
  // `piped`: the lines come from a pipe or a file rather than a person at a
  // terminal; each then waits for everything before it to be done.
  ChatHost(Options options, TerminalOutput& output, bool piped);

  // Follows the client's state, starts it and shows the chat.
  void start();

  void handleLine(const std::string& line);
  void handleEndOfInput();
  // The first interrupt ends the chat and leaves; a second leaves at once.
  void handleInterrupt();

  // Set once the main loop is stopped.
  bool finished() const { return finished_; }
  // 1 when something piped in could not be sent, else 0.
  int exitStatus() const;

private:
  void takeLine(const std::string& line);
  // Runs the piped lines in order, each once what came before it is done.
  void runPipedLines();
  // The next piped line may run: the chat it needs is there, and its button or form too.
  bool readyToRun(const std::string& line);
  // A text, button press or form handed to the library has not yet been answered.
  bool somethingOnItsWay() const;
  bool chatIsOpening();
  // A restart was asked for and the new chat's connect has not begun: it
  // begins once the bot's settings are in again, and till then the ended
  // chat's state (disconnected) stands.
  bool awaitingNewChat();
  // Something given could not be sent.
  void notSent(const std::string& why);
  // A piped line that came after what made the program leave: it is not run.
  void notRun(const std::string& line);
  void showConnection(talvik::ChatConnectionState state);
  // What the chat waits for while it opens, said before the first state arrives.
  void showOpening();
  // The chat was ended, by the user or the backend, and no new one was started since.
  bool chatHasEnded() const;
  void refuseInEndedChat();
  void restartChat(std::optional<std::string> languageCode);
  // A text to send or a button number, from the user's line.
  void offerToChat(const std::string& line);
  void deliver(const std::string& line);
  // A line ready to send waits while the chat is still opening.
  bool holdWhileOpening(const std::string& line);
  // Sends held lines in order once the chat is open; a number waits a while for its button.
  void releaseHeldLines();
  // Standard input ended: leaves once nothing typed is still on its way.
  void leaveWhenSent();
  void runCommand(const std::string& command, const std::string& argument);
  void pressButton(int number);
  void sendText(const std::string& text);
  // A conversation is open (also while its realtime channel is down) or being opened.
  static bool hasChat();
  // A conversation the backend opened and that was not ended, whatever its realtime channel does.
  static bool chatOpenOnBackend();
  void endChat();
  void changeLanguage(const std::string& code);
  void offerFeedback();
  void fillForm();
  // Closes the chat screen and the client's connection, ending the chat on
  // the backend when asked, then stops the main loop once the client is quiet.
  void leave(bool endOnBackend);
  void stopWhenQuiet(double atLeast);
  void stop();
  talvik::AuthTokenCallback tokenCallback() const;

  Options options_;
  TerminalOutput& output_;
  const bool piped_;
  std::deque<std::string> pipedLines_;
  // Since when the first piped line has waited for its button or form.
  std::optional<std::chrono::steady_clock::time_point> headWaitingSince_;
  std::shared_ptr<platform::dispatch::Timer> pipedLinesTimer_;
  bool awaitingDelivery_ = false;
  std::size_t notSent_ = 0;
  Transcript transcript_;
  TerminalFeedback feedback_;
  TerminalForm form_;
  std::shared_ptr<TerminalChatScreen> screen_;
  std::optional<talvik::ChatConnectionState> shownConnection_;
  // The client has not started connecting yet: it is loading the bot's settings.
  bool awaitingSettings_ = true;
  bool endedByUser_ = false;
  bool newChatAsked_ = false;
  std::vector<std::string> heldLines_;
  // Started once held lines may go: how long a number may wait for its button.
  std::shared_ptr<platform::dispatch::Timer> heldButtonTimer_;
  bool heldButtonWaitOver_ = false;
  std::chrono::steady_clock::time_point lastPress_;
  // Button presses whose report the backend has not answered yet, and those
  // it refused; kept apart from the host, as an answer may come after it is gone.
  struct Presses {
    std::size_t onTheirWay = 0;
    std::size_t refused = 0;
  };
  std::shared_ptr<Presses> presses_ = std::make_shared<Presses>();
  // Texts handed to the presenter in this chat, and the failed sends of earlier chats.
  std::size_t textsSent_ = 0;
  std::size_t sendsFailedBefore_ = 0;
  bool inputEnded_ = false;
  bool leaving_ = false;
  // What made the program leave, as the lines it did not run are told.
  std::string leftAfter_ = "leaving";
  bool finished_ = false;
  platform::reactive::CancellableSet subscriptions_;
  std::shared_ptr<platform::dispatch::Timer> leaveTimer_;
};

}  // namespace chatcli
