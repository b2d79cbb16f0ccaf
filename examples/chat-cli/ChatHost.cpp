#include "ChatHost.hpp"
#include "LineEditor.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <nlohmann/json.hpp>

#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/dispatch/ThreadPool.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/net/session/URLSession.hpp"

namespace chatcli {

namespace {

using talvik::ChatConnectionState;
using talvik::Promise;
using talvik::Session;
using talvik::TalvikChatClient;

// Leaving waits until the library's background work has been quiet for a
// moment, so nothing of it still runs while the process takes itself down;
// an end request gets a little longer to reach the backend.
constexpr double quietCheckInterval = 0.02;
constexpr int quietChecksToLeave = 5;
constexpr double endRequestGrace = 0.5;
constexpr double longestWait = 3.0;
// Piped lines still on their way hold the leaving up to a request's time.
constexpr double longestDeliveryWait = 60.0;
// A number typed while the chat opened waits this long after connecting for
// the message that brings its button.
constexpr double heldButtonWait = 5.0;

const char* const endedChatText = "the chat has ended; /restart starts a new one";
const char* const leftUnansweredText = "leaving before the backend answered what was sent last";

const char* const commandHelp =
    "Type a line to send it, a number to press that button.\n"
    "/form fills in the bot's open form field by field, /feedback answers the bot's questionnaire,\n"
    "/cancel stops either, /end ends the chat, /restart starts a new one,\n"
    "/lang CODE restarts it in another language, "
    "/quit or Ctrl-D leaves without ending the chat (the next run starts a new one),\n"
    "Ctrl-C ends the chat and leaves, /help shows this.";

std::shared_ptr<platform::dispatch::Queue> mainQueue() { return platform::dispatch::Queue::main(); }

bool isNumber(const std::string& text) {
  return !text.empty() && text.size() < 9 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A sent text keeps the id it was made with until the backend has taken it
// and given it one of its own.
std::size_t deliveredTexts(const talvik::MessageList& messages) {
  return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [](const auto& message) {
    return message && message->isFromUser && message->id() != message->persistentLocalId;
  }));
}

std::string connectionWords(ChatConnectionState state, bool endedByUser) {
  if (state == ChatConnectionState::conversationEnded || (endedByUser && state == ChatConnectionState::disconnected)) {
    return std::string("closed (") + endedChatText + ")";
  }
  return std::string(talvik::caseName(state));
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A user token from the dev backend's control API, for hosts without an
// identity provider of their own.
void requestDevToken(Promise<std::string> token) {
  const auto address = talvik::Config::API_BASE_URL() + "/__control/jwt";
  auto url = platform::URL::parse(address);
  if (!url) return token.reject(talvik::TalvikSDKError::invalidURL());
  platform::net::URLRequest request(*url, 10.0);
  request.httpMethod = "POST";
  request.httpBody = std::vector<std::uint8_t>{'{', '}'};
  request.setValue("application/json", "Content-Type");
  platform::net::URLSession::shared()
      ->dataTask(
          request,
          [token, address](platform::net::DataTaskResult result) {
            if (!result.error && result.response && result.response->statusCode == 200 && result.data) {
              auto answer = nlohmann::json::parse(result.data->begin(), result.data->end(), nullptr, false);
              if (answer.is_object() && answer.contains("token") && answer["token"].is_string()) {
                return token.fulfill(answer["token"].get<std::string>());
              }
            }
            token.reject(talvik::TalvikSDKError::generic("no user token from " + address));
          },
          platform::dispatch::Queue::global())
      ->resume();
}

}  // namespace

ChatHost::ChatHost(Options options, TerminalOutput& output, bool piped)
    : options_(std::move(options)),
      output_(output),
      piped_(piped),
      transcript_(output),
      feedback_(output),
      form_(output,
            [this]() -> std::shared_ptr<talvik::OutgoingQueue> {
              auto presenter = screen_ ? screen_->presenter() : nullptr;
              return presenter ? presenter->outgoingQueue() : nullptr;
            }),
      screen_(std::make_shared<TerminalChatScreen>(output)) {}

void ChatHost::start() {
  TalvikChatClient::connectionStatePublisher()
      .receiveOn(mainQueue())
      .sink([this](const ChatConnectionState& state) { showConnection(state); })
      .store(subscriptions_);

  TalvikChatClient::start(options_.botKey, tokenCallback());
  if (!TalvikChatClient::shared()) {
    notSent("the client did not start (bot key \"" + options_.botKey + "\")");
    stop();
    return;
  }
  // The session exists once the client does.
  Session::shared()
      ->messagesPublisher()
      .receiveOn(mainQueue())
      .sink([this](const talvik::MessageList& list) {
        const bool ownLine = transcript_.show(list);
        if (auto view = screen_->view(); view && ownLine) view->ownLineShown();
        output_.showPrompt();
        releaseHeldLines();
      })
      .store(subscriptions_);
  TalvikChatClient::setChatPresentation(screen_);
  TalvikChatClient::displayChat();
  showOpening();
}

// The client says nothing until the bot's settings have come, which against a
// silent server takes a whole request timeout.
void ChatHost::showOpening() {
  if (shownConnection_) return;
  shownConnection_ = ChatConnectionState::connecting;
  output_.notice("connection: connecting");
  output_.notice("waiting for the bot's settings from " + talvik::Config::SETTINGS_BASE_URL());
  output_.showPrompt();
}

talvik::AuthTokenCallback ChatHost::tokenCallback() const {
  if (options_.anonymous) return nullptr;
  if (options_.userToken) {
    return [token = *options_.userToken](const std::string&, Promise<std::string> promise) { promise.fulfill(token); };
  }
  return [this](const std::string&, Promise<std::string> promise) {
    promise.whenRejected(mainQueue(), [this](const talvik::Error& error) {
      output_.notice(error.description() + ": chatting without user authentication");
    });
    requestDevToken(promise);
  };
}

void ChatHost::showConnection(ChatConnectionState state) {
  // Before the first connection there is nothing to have lost.
  if (state == ChatConnectionState::none || (awaitingSettings_ && state == ChatConnectionState::disconnected)) return;
  if (std::exchange(awaitingSettings_, false) && state == ChatConnectionState::connecting) {
    output_.notice("waiting for the chat to open at " + talvik::Config::API_BASE_URL());
  }
  // Looked at on every state, not only while lines wait: a wait for the new
  // chat left standing would hold lines typed after a later drop.
  const bool newChatAwaited = awaitingNewChat();
  // Once the chat is open, also when its realtime channel dropped right after.
  releaseHeldLines();
  if (!heldLines_.empty() && !hasChat() && !newChatAwaited) {
    notSent(std::to_string(heldLines_.size()) + (heldLines_.size() == 1 ? " line" : " lines") +
            " not sent: the chat did not open");
    notSent_ += heldLines_.size() - 1;
    heldLines_.clear();
  }
  if (state == shownConnection_) return;
  shownConnection_ = state;
  output_.notice("connection: " + connectionWords(state, endedByUser_));
  output_.showPrompt();
}

void ChatHost::handleLine(const std::string& line) {
  if (leaving_) return notRun(line);
  if (!piped_) return takeLine(line);
  pipedLines_.push_back(line);
  runPipedLines();
}

void ChatHost::runPipedLines() {
  while (!pipedLines_.empty() && !leaving_) {
    if (somethingOnItsWay() || !readyToRun(pipedLines_.front())) {
      // Whatever it waits for, a look now and then sees it come.
      if (!pipedLinesTimer_) {
        pipedLinesTimer_ = platform::dispatch::Timer::repeating(quietCheckInterval, [this] { runPipedLines(); });
      }
      return;
    }
    const auto line = pipedLines_.front();
    pipedLines_.pop_front();
    headWaitingSince_.reset();
    takeLine(line);
  }
  if (pipedLinesTimer_) pipedLinesTimer_->invalidate();
  pipedLinesTimer_ = nullptr;
  if (pipedLines_.empty() && inputEnded_ && !leaving_ && !awaitingDelivery_) leaveWhenSent();
}

bool ChatHost::chatIsOpening() {
  return awaitingSettings_ || awaitingNewChat() ||
         TalvikChatClient::connectionState() == ChatConnectionState::connecting;
}

bool ChatHost::awaitingNewChat() {
  // Read from the client, not from the states delivered: one delivered late
  // may come from before the restart.
  if (TalvikChatClient::connectionState() != ChatConnectionState::disconnected) newChatAsked_ = false;
  return newChatAsked_;
}

bool ChatHost::readyToRun(const std::string& line) {
  const auto text = trimmed(line);
  // Answers go to the open form or questionnaire, and these two need no chat.
  if (form_.isActive() || feedback_.isActive() || text.empty() || text == "/quit" || text == "/help") return true;
  if (chatIsOpening()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!headWaitingSince_) headWaitingSince_ = now;
  const bool waitIsOver = now - *headWaitingSince_ >= std::chrono::duration<double>(heldButtonWait);
  // A number may name a button, and /form a form, that a message still on its way brings.
  if (isNumber(text) && std::stoi(text) > transcript_.buttonCount()) return waitIsOver;
  if (text == "/form" && !TerminalForm::hasOpenForm()) return waitIsOver;
  return true;
}

bool ChatHost::somethingOnItsWay() const {
  if (form_.isSending() || feedback_.stepsOnTheirWay() > 0 || presses_->onTheirWay > 0) return true;
  // An ended chat delivers nothing more; one whose realtime channel is down
  // still sends its texts over REST and hears back.
  if (chatHasEnded()) return false;
  return deliveredTexts(Session::shared()->messages()) + (screen_->sendsFailed() - sendsFailedBefore_) < textsSent_;
}

void ChatHost::notSent(const std::string& why) {
  ++notSent_;
  output_.notice(why);
  output_.showPrompt();
}

void ChatHost::notRun(const std::string& line) {
  // A person at a terminal sees what was typed; a blank line had nothing to send.
  if (!piped_ || isBlankLine(line)) return;
  notSent("not sent after " + leftAfter_ + ": " + line);
}

int ChatHost::exitStatus() const {
  if (!piped_) return 0;
  const auto failures =
      screen_->failuresShown() + presses_->refused + form_.failedSubmissions() + feedback_.failedSteps();
  return notSent_ + failures > 0 ? 1 : 0;
}

void ChatHost::takeLine(const std::string& line) {
  if (leaving_) return;
  const auto text = trimmed(line);
  // No text holds one, and no path either: the system would cut a path short at it.
  if (text.find('\0') != std::string::npos) return notSent("not sent: the line holds a NUL character");
  // A file's path is bytes, whatever they are; everything else reaches the backend as text.
  if (!platform::isValidUtf8(text) && !form_.asksForFile()) {
    return notSent("not sent: the line is not UTF-8 text; check the terminal's character encoding");
  }
  // A question being answered takes every line (a path starts with '/' too);
  // only /cancel steps out of it.
  if ((feedback_.isActive() || form_.isActive()) && text == "/cancel") {
    runCommand(text, "");
  } else if (feedback_.isActive()) {
    feedback_.handleLine(text);
  } else if (form_.isActive()) {
    form_.handleLine(text);
  } else if (text.empty()) {
    output_.showPrompt();
  } else if (text.front() == '/') {
    const auto blank = text.find(' ');
    runCommand(text.substr(0, blank), blank == std::string::npos ? "" : trimmed(text.substr(blank)));
  } else {
    offerToChat(text);
  }
}

void ChatHost::handleEndOfInput() {
  if (leaving_ || inputEnded_) return;
  inputEnded_ = true;
  if (piped_) return runPipedLines();
  leaveWhenSent();
}

void ChatHost::leaveWhenSent() {
  awaitingDelivery_ = true;
  const auto started = std::chrono::steady_clock::now();
  const auto alertsBefore = screen_->alertsShown();
  auto sent = [this] { return heldLines_.empty() && !somethingOnItsWay(); };
  if (sent()) return leave(false);
  leaveTimer_ = platform::dispatch::Timer::repeating(quietCheckInterval, [this, started, alertsBefore, sent] {
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
    if (leaving_) return;
    // A send that failed says so in an alert, and will not be delivered.
    if (sent() || screen_->alertsShown() > alertsBefore) return leave(false);
    if (waited.count() >= longestDeliveryWait) {
      notSent(leftUnansweredText);
      leave(false);
    }
  });
}

void ChatHost::handleInterrupt() {
  if (leaving_) return stop();
  leftAfter_ = "the interrupt";
  for (const auto& line : std::exchange(pipedLines_, {})) notRun(line);
  // What is on its way is not known to have arrived.
  if (somethingOnItsWay()) notSent(leftUnansweredText);
  leave(true);
}

void ChatHost::runCommand(const std::string& command, const std::string& argument) {
  if (command == "/quit") {
    leftAfter_ = "/quit";
    for (const auto& line : std::exchange(pipedLines_, {})) notRun(line);
    leave(false);
  } else if (command == "/end") {
    endChat();
  } else if (command == "/restart") {
    output_.notice("starting a new chat");
    restartChat(std::nullopt);
  } else if (command == "/lang") {
    changeLanguage(argument);
  } else if (command == "/feedback") {
    offerFeedback();
  } else if (command == "/form") {
    fillForm();
  } else if (command == "/cancel") {
    if (!form_.isActive() && !feedback_.isActive()) return notSent("there is no form or questionnaire open to cancel");
    form_.cancel();
    feedback_.close();
    output_.showPrompt();
  } else {
    if (command != "/help") {
      ++notSent_;
      output_.notice("unknown command " + command);
    }
    output_.lines(commandHelp);
    output_.showPrompt();
  }
}

bool ChatHost::hasChat() {
  const auto state = TalvikChatClient::connectionState();
  // With its realtime channel down a chat is still open on the backend, and
  // its end reaches it over REST.
  return state == ChatConnectionState::connecting || state == ChatConnectionState::connected ||
         (state == ChatConnectionState::disconnected && Session::hasConnection().value());
}

bool ChatHost::chatOpenOnBackend() {
  // The backend opened it even when its realtime channel then failed to come up.
  return hasChat() ||
         (TalvikChatClient::connectionState() == ChatConnectionState::failed && Session::hasConnection().value());
}

void ChatHost::endChat() {
  if (!chatOpenOnBackend()) return notSent("there is no chat to end; /restart starts one");
  output_.notice("ending the chat");
  endedByUser_ = true;
  TalvikChatClient::endChat();
}

bool ChatHost::chatHasEnded() const {
  return endedByUser_ || TalvikChatClient::connectionState() == ChatConnectionState::conversationEnded;
}

void ChatHost::refuseInEndedChat() { notSent(std::string("not sent: ") + endedChatText); }

void ChatHost::restartChat(std::optional<std::string> languageCode) {
  endedByUser_ = false;
  textsSent_ = 0;
  sendsFailedBefore_ = screen_->sendsFailed();
  auto client = TalvikChatClient::shared();
  if (!client) return;
  newChatAsked_ = true;
  client->restartChat(std::move(languageCode));
}

void ChatHost::changeLanguage(const std::string& code) {
  const auto languages = Session::languages();
  const bool known = std::any_of(languages.begin(), languages.end(),
                                 [&](const talvik::Language& language) { return language.code == code; });
  if (code.empty() || (!languages.empty() && !known)) {
    std::string offered;
    for (const auto& language : languages) offered += (offered.empty() ? "" : ", ") + language.code;
    return notSent(code.empty() ? "/lang needs a language code: " + offered
                                : "the bot does not speak \"" + code + "\"; it speaks " + offered);
  }
  output_.notice("starting a new chat in \"" + code + "\"");
  restartChat(code);
}

void ChatHost::offerFeedback() {
  if (!hasChat()) {
    notSent("there is no chat to give feedback on");
  } else if (!feedback_.start(talvik::TriggerType::botConversation)) {
    notSent("the bot asks for no feedback");
  }
}

void ChatHost::fillForm() {
  if (form_.start()) return;
  notSent("there is no open form to fill in");
}

void ChatHost::offerToChat(const std::string& line) {
  if (chatHasEnded()) return refuseInEndedChat();
  if (TalvikChatClient::connectionState() == ChatConnectionState::failed) {
    return notSent("not sent: the chat did not open; /restart tries again");
  }
  if (holdWhileOpening(line)) return;
  deliver(line);
}

void ChatHost::deliver(const std::string& line) {
  if (isNumber(line)) return pressButton(std::stoi(line));
  sendText(line);
}

void ChatHost::pressButton(int number) {
  auto press = transcript_.press(number, Session::shared()->messages());
  if (!press) {
    return notSent(number >= 1 && number <= transcript_.buttonCount()
                       ? "button " + std::to_string(number) + " belongs to a message that is gone"
                       : "there is no button " + std::to_string(number));
  }
  if (auto presenter = screen_->presenter()) {
    screen_->view()->awaitOwnLine();
    ++presses_->onTheirWay;
    lastPress_ = std::chrono::steady_clock::now();
    // Its refusal also shows as an alert, but only while the screen is still there.
    presenter->pressButton(press->button, *press->message)
        .whenFulfilled(mainQueue(), [presses = presses_](const talvik::Void&) { --presses->onTheirWay; })
        .whenRejected(mainQueue(), [presses = presses_](const talvik::Error&) {
          --presses->onTheirWay;
          ++presses->refused;
        });
  }
}

void ChatHost::sendText(const std::string& text) {
  if (auto presenter = screen_->presenter()) {
    screen_->view()->awaitOwnLine();
    presenter->sendMessage(text);
    ++textsSent_;
  }
}

bool ChatHost::holdWhileOpening(const std::string& line) {
  // Behind lines already held, so everything goes in the order typed.
  if (!chatIsOpening() && heldLines_.empty()) return false;
  if (heldLines_.empty()) {
    heldButtonTimer_ = nullptr;
    heldButtonWaitOver_ = false;
  }
  heldLines_.push_back(line);
  output_.notice("the chat is still opening; this goes once it is connected");
  output_.showPrompt();
  return true;
}

void ChatHost::releaseHeldLines() {
  // A chat whose realtime channel is down takes them over REST.
  if (heldLines_.empty() || !hasChat() || chatIsOpening()) return;
  if (!heldButtonTimer_) {
    heldButtonTimer_ = platform::dispatch::Timer::once(heldButtonWait, [this] {
      // From now on a number without its button is told so.
      heldButtonWaitOver_ = true;
      releaseHeldLines();
    });
  }
  while (!heldLines_.empty()) {
    const auto line = heldLines_.front();
    if (isNumber(line) && std::stoi(line) > transcript_.buttonCount() && !heldButtonWaitOver_) return;
    heldLines_.erase(heldLines_.begin());
    deliver(line);
  }
}

void ChatHost::leave(bool endOnBackend) {
  leaving_ = true;
  output_.closePrompt();
  // Each step goes as it is answered: the one on screen never went.
  if (feedback_.isActive()) notSent("questionnaire not finished: the step asked last was not sent");
  feedback_.close();
  // Its answers go only as a whole: one left half filled in is not sent.
  if (form_.isActive()) ++notSent_;
  form_.cancel();
  // The screen goes, and the client forgets it.
  TalvikChatClient::closeChat();
  TalvikChatClient::setChatPresentation(nullptr);
  const bool ending = endOnBackend && chatOpenOnBackend();
  // A press made a moment ago gets the rest of that moment to reach the
  // backend, as an end request does; leaving does not wait for its answer.
  const std::chrono::duration<double> sincePress = std::chrono::steady_clock::now() - lastPress_;
  const double grace = ending ? endRequestGrace : std::max(0.0, endRequestGrace - sincePress.count());
  if (ending) {
    output_.notice("ending the chat");
    TalvikChatClient::endChat();
  } else if (auto client = TalvikChatClient::shared()) {
    // The conversation's token lives in this process only: a later run cannot return to it.
    if (chatOpenOnBackend()) {
      output_.notice("left without ending the chat: it stays open on the backend, and the next run starts a new one");
    }
    // Closes the socket and stops the timers; the conversation stays open on the backend.
    client->endChat(false);
  }
  stopWhenQuiet(grace);
}

void ChatHost::stopWhenQuiet(double atLeast) {
  const auto started = std::chrono::steady_clock::now();
  auto quietChecks = std::make_shared<int>(0);
  leaveTimer_ = platform::dispatch::Timer::repeating(quietCheckInterval, [this, started, atLeast, quietChecks] {
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
    *quietChecks = platform::dispatch::ThreadPool::shared().isIdle() ? *quietChecks + 1 : 0;
    if ((waited.count() >= atLeast && *quietChecks >= quietChecksToLeave) || waited.count() >= longestWait) stop();
  });
}

void ChatHost::stop() {
  finished_ = true;
  output_.closePrompt();
  if (leaveTimer_) leaveTimer_->invalidate();
  subscriptions_.clear();
  platform::dispatch::MainLoop::shared().stop();
}

}  // namespace chatcli
