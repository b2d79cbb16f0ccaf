#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ControlCharacters.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/Subprocess.hpp"

namespace {

using talvik::test::DevBackend;
using talvik::test::holdsControls;
using talvik::test::Subprocess;

constexpr double patience = 20.0;

// The terminal chat host against a dev backend, driven as a user would: a
// line typed, then the lines it prints read until the expected one shows up.
// What it prints is its interface, so the test reads its standard output.
class ChatCli {
public:
  explicit ChatCli(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TALVIK_CHAT_CLI);
    process_ = std::make_unique<Subprocess>(arguments, Subprocess::Launch{false, true});
  }
  explicit ChatCli(const DevBackend& backend) : ChatCli(std::vector<std::string>{"--backend", backend.url()}) {}
  ChatCli(const DevBackend&, std::vector<std::string> arguments) : ChatCli(std::move(arguments)) {}

  void type(const std::string& line) {
    markNow();
    ASSERT_TRUE(process_->writeInput(line + "\n")) << line;
  }
  // What waitFor looks at starts with the next line printed.
  void markNow() { mark_ = lines_.size(); }

  // A line holding `text` printed since the last typed line or mark.
  bool waitFor(const std::string& text) {
    for (auto i = mark_; i < lines_.size(); ++i) {
      if (lines_[i].find(text) != std::string::npos) return true;
    }
    while (auto line = process_->readLine(patience)) {
      lines_.push_back(*line);
      if (line->find(text) != std::string::npos) return true;
    }
    ADD_FAILURE() << "no line with \"" << text << "\" in:\n" << transcript();
    return false;
  }

  std::optional<int> exitStatus() {
    auto status = process_->waitFor(patience);
    while (auto line = process_->readLine(0.5)) lines_.push_back(*line);
    return status;
  }

  std::string transcript() const {
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    return text;
  }
  const std::vector<std::string>& lines() const { return lines_; }
  Subprocess& process() { return *process_; }

  // One line typed and the lines it should bring.
  struct Step {
    std::string typed;
    std::vector<std::string> shown;
  };
  // Plays the steps in order; false at the first line that does not show.
  bool play(const std::vector<Step>& steps) {
    for (const auto& step : steps) {
      type(step.typed);
      for (const auto& line : step.shown) {
        if (!waitFor(line)) return false;
      }
    }
    return true;
  }

private:
  std::unique_ptr<Subprocess> process_;
  std::vector<std::string> lines_;
  std::size_t mark_ = 0;
};

// The terminal chat host on a pseudo-terminal, as a person at a keyboard has
// it: keys go in one by one, and what comes out is the screen with its
// prompt and cursor moves. The cursor moves and carriage returns are dropped
// from what the test reads, so an erased prompt stays in the text; every
// wait looks only past the previous match, so waits check the order too.
class ChatTerminal {
public:
  struct Setting {
    // The HOME and TMPDIR the program sees, when given.
    std::string home;
    std::string temporaryDirectory;
    // Its standard error goes nowhere (a crash it is made to have is no news).
    bool discardErrors = false;
    unsigned short columns = 200;
  };
  explicit ChatTerminal(const DevBackend& backend, const std::string& home = "", bool discardErrors = false)
      : ChatTerminal(backend, Setting{home, "", discardErrors}) {}
  ChatTerminal(const DevBackend& backend, const Setting& setting) {
    const auto& home = setting.home;
    const auto discardErrors = setting.discardErrors;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view variable(*entry);
      if ((home.empty() || !variable.starts_with("HOME=")) &&
          (setting.temporaryDirectory.empty() || !variable.starts_with("TMPDIR="))) {
        environment.emplace_back(*entry);
      }
    }
    if (!home.empty()) environment.push_back("HOME=" + home);
    if (!setting.temporaryDirectory.empty()) environment.push_back("TMPDIR=" + setting.temporaryDirectory);
    std::vector<char*> environmentPointers;
    for (auto& entry : environment) environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    winsize size{};
    size.ws_col = setting.columns;
    size.ws_row = 50;
    int follower = -1;
    if (::openpty(&leader_, &follower, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    const std::string program = TALVIK_CHAT_CLI;
    const std::string flag = "--backend";
    const std::string url = backend.url();
    std::vector<char*> arguments{const_cast<char*>(program.c_str()), const_cast<char*>(flag.c_str()),
                                 const_cast<char*>(url.c_str()), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::setsid();
      ::ioctl(follower, TIOCSCTTY, 0);
      ::dup2(follower, STDIN_FILENO);
      ::dup2(follower, STDOUT_FILENO);
      if (discardErrors) {
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDERR_FILENO);
      }
      ::close(follower);
      ::close(leader_);
      ::execve(arguments[0], arguments.data(), environmentPointers.data());
      ::_exit(127);
    }
    ::close(follower);
  }
  ~ChatTerminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(leader_);
  }
  ChatTerminal(const ChatTerminal&) = delete;
  ChatTerminal& operator=(const ChatTerminal&) = delete;

  void press(const std::string& keys) {
    ASSERT_EQ(::write(leader_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void type(const std::string& line) { press(line + "\r"); }

  // `text` shows after the previous match; the match ends there.
  bool waitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(patience));
    for (;;) {
      if (auto found = screen_.find(text, cursor_); found != std::string::npos) {
        cursor_ = found + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline || !readSome(deadline)) break;
    }
    ADD_FAILURE() << "no \"" << text << "\" after:\n" << screen_.substr(std::min(cursor_, screen_.size()));
    return false;
  }
  // Reads whatever comes in the next moment; the screen since the last match.
  std::string settle() {
    readSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
    return screen_.substr(cursor_);
  }

  std::optional<int> exitStatus() {
    auto status = waitStatus();
    return status && WIFEXITED(*status) ? std::optional<int>(WEXITSTATUS(*status)) : std::nullopt;
  }
  // Everything the program wrote, cursor moves included.
  const std::string& raw() const { return raw_; }
  // The signal that ended the program, if one did.
  std::optional<int> endingSignal() {
    auto status = waitStatus();
    return status && WIFSIGNALED(*status) ? std::optional<int>(WTERMSIG(*status)) : std::nullopt;
  }
  void signal(int number) const { ::kill(pid_, number); }
  // The terminal's modes, as the program left them.
  termios modes() const {
    termios modes{};
    ::tcgetattr(leader_, &modes);
    return modes;
  }

private:
  // Waits for the program once; later calls give the same status.
  std::optional<int> waitStatus() {
    if (ended_) return ended_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(patience));
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      readSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    }
    pid_ = -1;
    ended_ = status;
    return status;
  }
  std::optional<int> ended_;
  bool readSome(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd poller{leader_, POLLIN, 0};
    if (::poll(&poller, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) return false;
    char buffer[4096];
    const auto count = ::read(leader_, buffer, sizeof buffer);
    if (count <= 0) return false;
    raw_.append(buffer, static_cast<std::size_t>(count));
    for (ssize_t i = 0; i < count; ++i) take(buffer[i]);
    return true;
  }
  void take(char byte) {
    if (escape_ == Escape::bracket) {
      if (byte >= '@' && byte <= '~') escape_ = Escape::none;
    } else if (escape_ == Escape::started) {
      escape_ = byte == '[' ? Escape::bracket : Escape::none;
    } else if (byte == '\033') {
      escape_ = Escape::started;
    } else if (byte != '\r') {
      screen_ += byte;
    }
  }

  enum class Escape { none, started, bracket };
  int leader_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  std::string raw_;
  std::size_t cursor_ = 0;
  Escape escape_ = Escape::none;
};

class ChatCliTest : public ::testing::Test {
protected:
  // Polls the backend's request log, which the host cannot see into.
  bool backendReceived(const std::string& endpoint, std::size_t count = 1) {
    for (int i = 0; i < 500; ++i) {
      if (backend.requests(endpoint).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void waitForGreeting(ChatCli& cli) {
    ASSERT_TRUE(cli.waitFor("-- connection: connected"));
    ASSERT_TRUE(cli.waitFor("] Talvik Demo Bot: Hi! I am the Talvik demo bot."));
    ASSERT_TRUE(cli.waitFor("    [4] Talk to an agent (hand-over)"));
  }

  // The realtime channel drops and stays down; the chat stays open on the backend.
  void dropTheRealtimeChannel(ChatCli& cli) {
    cli.markNow();
    backend.control("POST", "realtime", nlohmann::json{{"refuseUpgradesMs", 600000}});
    backend.control("POST", "realtime/drop", nlohmann::json{{"how", "terminate"}});
    ASSERT_TRUE(cli.waitFor("-- connection: disconnected"));
  }

  DevBackend backend;
};

TEST_F(ChatCliTest, WalksThroughTextButtonsFormFeedbackAndAHandOverThenEndsAndQuits) {
  ChatCli cli(backend);
  waitForGreeting(cli);
  EXPECT_TRUE(cli.waitFor("    [1] Show buttons"));
  EXPECT_EQ(backend.requests("auth/chat").size(), 1u) << "the dev backend's user token was used";

  const auto helpPage = backend.url("/assets/help.html");
  ASSERT_TRUE(cli.play({
      {"what is this", {"] You: what is this", "] Talvik Demo Bot: You said: \"what is this\"."}},
      {"1",
       {"] You: Show buttons", "] Talvik Demo Bot: Here are a few things I can do:", "    [5] Tell me a joke",
        "    [7] Open the help page (link " + helpPage + ")", "    [8] Ask me for feedback"}},
      {"7", {"-- open " + helpPage}},
      {"form",
       {"    form \"Contact details\": Your name*, E-mail*, Topic, Urgency, Details, Order number, Reply by, "
        "Also send me, Screenshot or document"}},
      {"3",
       {"] You: Rate this chat", "] Talvik Demo Bot: How did I do so far?", "    [9] 👍 Great", "    [10] 👎 Not great"}},
      {"9", {"] Talvik Demo Bot: Thanks for the kind words!"}},
      // Without bot delays the agent joins before the screen hears of the
      // request, so the waiting banner may be skipped; the system message is not.
      {"I want an agent",
       {"] System: Connecting you to an agent…", "-- hand-over: talking to Alex",
        "] Alex: Hi, I am Alex. How can I help?"}},
      {"bye", {"] Alex: Glad I could help. Goodbye!", "-- hand-over: ended"}},
      {"/end", {"-- connection: closed (the chat has ended; /restart starts a new one)"}},
  }));
  ASSERT_TRUE(backendReceived("user_left"));
  ASSERT_TRUE(cli.play({
      {"/end", {"-- there is no chat to end"}},
      {"anyone there?", {"-- not sent: the chat has ended; /restart starts a new one"}},
      {"1", {"-- not sent: the chat has ended; /restart starts a new one"}},
  }));
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 1) << "lines it was given were refused";

  // Each message once, though the list is republished whole on every change
  // and sent texts take the server's id; every message line names its time.
  std::set<std::string> messages;
  const std::regex messageLine(R"(\[\d\d:\d\d:\d\d\] [^:]+: .*)");
  for (const auto& line : cli.lines()) {
    if (line.starts_with("[")) {
      EXPECT_TRUE(std::regex_match(line, messageLine)) << line;
      EXPECT_TRUE(messages.insert(line).second) << "printed twice: " << line;
    }
  }
  EXPECT_EQ(backend.requests("message").size(), 4u);
  EXPECT_EQ(backend.requests("button/click").size(), 4u);
  EXPECT_EQ(cli.transcript().find("You: anyone there?"), std::string::npos) << "nothing is sent into an ended chat";
  EXPECT_EQ(cli.transcript().find("Failed to send"), std::string::npos);
}

TEST_F(ChatCliTest, TheTypingBotShowsAndTheQuestionnaireIsAnsweredStepByStep) {
  ChatCli cli(backend);
  waitForGreeting(cli);
  ASSERT_TRUE(cli.play({
      {"what is this", {"-- Talvik Demo Bot is typing…", "] Talvik Demo Bot: You said:"}},
      {"/feedback", {"-- feedback: How was your experience?", "    [3] 3"}},
      {"7", {"-- type one of the numbers 1 to 3"}},
      {"3", {"-- feedback: What did you like?", "    [2] Clear answers"}},
      {"2 1", {"-- feedback: Anything else?"}},
      {"Quick and clear", {"-- feedback: Thank you for your feedback!"}},
  }));
  ASSERT_TRUE(backendReceived("feedback", 3));
  // One submission per step; they may reach the backend in any order.
  std::multiset<std::string> answers;
  for (const auto& step : backend.requests("feedback")) {
    const auto& feedback = step["body"]["feedback"];
    answers.insert(feedback["buttons_chosen"].dump() + " " + feedback.value("freeform_text", "-"));
  }
  EXPECT_EQ(answers, (std::multiset<std::string>{"[] -", R"(["Clear answers","Fast answers"] -)",
                                                 R"(["Clear answers","Fast answers"] Quick and clear)"}));

  cli.type("back to chatting");
  ASSERT_TRUE(cli.waitFor("] You: back to chatting"));
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
}

// An answer that only starts with a number, or runs two together, is no
// choice: it is refused in words and the step is asked again.
TEST_F(ChatCliTest, AQuestionnaireAnswerThatIsNotJustNumbersIsRefusedAndAskedAgain) {
  ChatCli cli(backend);
  waitForGreeting(cli);
  const std::string ratingAgain = "-- feedback: How was your experience?";
  const std::string buttonsAgain = "-- feedback: What did you like?";
  const std::string oneOf = "-- type one of the numbers 1 to 3";
  const std::string oneOrMore = "-- type one or more of the numbers 1 to ";
  ASSERT_TRUE(cli.play({
      {"/feedback", {ratingAgain}},
      {"2,3", {oneOf, ratingAgain}},
      {"3-4", {oneOf, ratingAgain}},
      {"1x", {oneOf, ratingAgain}},
      {"+3", {oneOf, ratingAgain}},
      {"3", {buttonsAgain}},
      {"1,2", {oneOrMore, buttonsAgain}},
      {"1-2", {oneOrMore, buttonsAgain}},
      {"2x", {oneOrMore, buttonsAgain}},
      {"2", {"-- feedback: Anything else?"}},
      {"", {"-- feedback: Thank you for your feedback!"}},
  }));
  ASSERT_TRUE(backendReceived("feedback", 2));
  for (const auto& step : backend.requests("feedback")) {
    const auto& feedback = step["body"]["feedback"];
    EXPECT_EQ(feedback["rating"], "3") << feedback.dump();
    EXPECT_LE(feedback["buttons_chosen"].size(), 1u) << feedback.dump();
  }
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
}

// Every kind of file a form's file field can be given, in a folder of its own
// that stands in for the user's home.
class AnswerFiles {
public:
  AnswerFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "chat-cli-files-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    home_ = pattern;
    std::filesystem::create_directory(home_ / "folder");
    if (::mkfifo((home_ / "pipe.txt").c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    std::ofstream(home_ / "empty.txt").flush();
    std::ofstream(home_ / "large.txt").flush();
    std::filesystem::resize_file(home_ / "large.txt", 30'000'000);
    std::ofstream(home_ / "notes.zip") << "PK";
    std::ofstream(home_ / "notes.txt") << "hello";
    std::ofstream(home_ / "my notes.txt") << "hello";
  }
  ~AnswerFiles() { std::filesystem::remove_all(home_); }
  std::string home() const { return home_.string(); }
  std::string path(const std::string& name) const { return (home_ / name).string(); }

private:
  std::filesystem::path home_;
};

TEST_F(ChatCliTest, TheBotsFormIsFilledInFieldByFieldAndSentWithItsFile) {
  AnswerFiles files;
  ChatCli cli(backend);
  waitForGreeting(cli);
  ASSERT_TRUE(cli.play({
      {"/form", {"-- there is no open form to fill in"}},
      {"form", {"    form \"Contact details\""}},
      {"/form", {"    Your name*:"}},
      {"", {"-- This field is required."}},
      {"Kim", {"    E-mail*:"}},
      {"kim@example.com", {"      [2] Technical"}},
      {"5", {"-- type one of the numbers"}},
      {"2", {"    Urgency:"}},
      {"", {"    Details:"}},
      {"The printer prints nothing", {"    Order number:", "      (a number from 1 to 999999)"}},
      {"42", {"    Reply by:", "      [2] Phone"}},
      {"1 2", {"-- type one of the numbers"}},
      {"2", {"    Also send me:", "      [2] News"}},
      {"1 2", {"    Screenshot or document:", "      (the path of a "}},
      {files.path("notes.txt"), {"-- sending the form", "-- form sent"}},
  }));
  ASSERT_TRUE(backendReceived("form/submit"));
  const auto context = backend.requests("form/submit").front()["body"]["context"];
  EXPECT_EQ(context["name"], "Kim");
  EXPECT_EQ(context["email"], "kim@example.com");
  EXPECT_TRUE(context.contains("topic"));
  EXPECT_FALSE(context.contains("urgency"));
  EXPECT_EQ(context["details"], "The printer prints nothing");
  EXPECT_EQ(context["order"], "42");
  EXPECT_EQ(context["reply"], "Phone");
  EXPECT_EQ(context["extras"], "A copy of this chat,News");
  EXPECT_TRUE(context.contains("attachment")) << context.dump();
  ASSERT_EQ(backend.requests("storage").size(), 1u);
  EXPECT_EQ(backend.requests("storage").front()["bodyBytes"], 5);
  ASSERT_TRUE(cli.waitFor("] Talvik Demo Bot: Thanks! I received your details."));

  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 1) << "lines it was given were refused";
}

TEST_F(ChatCliTest, CommandsChangeTheLanguageRestartAndExplainWhatTheyCannotDo) {
  ChatCli cli(backend);
  waitForGreeting(cli);

  ASSERT_TRUE(cli.play({
      {"/help", {"/end ends the chat"}},
      {"/shout", {"-- unknown command /shout"}},
      {"99", {"-- there is no button 99"}},
      {"/cancel", {"-- there is no form or questionnaire open to cancel"}},
      {"caf\xE9 cr\xE8me", {"-- not sent: the line is not UTF-8 text; check the terminal's character encoding"}},
      {"/lang fi", {"-- the bot does not speak \"fi\"; it speaks en, de"}},
      {"/lang", {"-- /lang needs a language code: en, de"}},
      {"/lang de",
       {"-- starting a new chat in \"de\"", "] Talvik Demo Bot: Hallo! Ich bin der Talvik-Demobot.",
        "    [5] Knöpfe zeigen", "-- connection: connected"}},
      {"1", {"-- button 1 belongs to a message that is gone"}},
      {"5", {"] You: Knöpfe zeigen", "    [12] Ask me for feedback"}},
  }));
  // The button's own label says it in the chat's language; no English note joins it.
  EXPECT_NE(cli.transcript().find("    [8] Mit einem Menschen sprechen\n"), std::string::npos) << cli.transcript();
  EXPECT_TRUE(backend.requests("message").empty()) << "the line that is not UTF-8 went nowhere";

  // The hand-over banners, one state at a time.
  for (const auto& [state, banner] :
       {std::pair{"requested", "-- hand-over: waiting for an agent"}, std::pair{"started", "-- hand-over: talking to "},
        std::pair{"ended", "-- hand-over: ended"}}) {
    cli.markNow();
    backend.control("POST", "chats/current/takeover", nlohmann::json{{"state", state}});
    EXPECT_TRUE(cli.waitFor(banner)) << state;
  }

  ASSERT_TRUE(cli.play({{"/restart", {"-- starting a new chat", "    [13] ", "-- connection: connected"}}}));
  EXPECT_EQ(backend.requests("connect").size(), 3u);

  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 1) << "lines it was given were refused";
}

TEST_F(ChatCliTest, CtrlCEndsTheChatBeforeLeaving) {
  ChatCli cli(backend);
  waitForGreeting(cli);

  cli.process().signal(SIGINT);
  EXPECT_TRUE(cli.waitFor("-- ending the chat"));
  EXPECT_TRUE(cli.waitFor("-- connection: disconnected"));
  EXPECT_EQ(cli.exitStatus(), 0);
  EXPECT_TRUE(backendReceived("user_left"));
}

TEST_F(ChatCliTest, EndOfInputLeavesAndSaysWhatBecomesOfTheChat) {
  ChatCli cli(backend);
  waitForGreeting(cli);

  cli.process().closeInput();
  EXPECT_TRUE(
      cli.waitFor("-- left without ending the chat: it stays open on the backend, and the next run "
                  "starts a new one"));
  EXPECT_EQ(cli.exitStatus(), 0);
  EXPECT_TRUE(backend.requests("user_left").empty());
}

TEST_F(ChatCliTest, PipedLinesAreSentBeforeTheHostLeaves) {
  ChatCli cli(backend);
  cli.type("joke");
  cli.process().closeInput();
  EXPECT_EQ(cli.exitStatus(), 0);
  const auto sent = backend.requests("message");
  ASSERT_EQ(sent.size(), 1u) << cli.transcript();
  EXPECT_EQ(sent.front()["body"]["message"], "joke") << sent.front().dump();
}

// A number before the chat has opened names a button still to come.
TEST_F(ChatCliTest, APipedButtonNumberWaitsForItsButtonAndReachesTheBackendInItsPlace) {
  ChatCli cli(backend);
  cli.type("1");
  cli.type("joke");
  cli.process().closeInput();
  EXPECT_EQ(cli.exitStatus(), 0);
  const auto clicks = backend.requests("button/click");
  const auto sent = backend.requests("message");
  ASSERT_EQ(clicks.size(), 1u) << cli.transcript();
  EXPECT_EQ(clicks.front()["body"]["button"]["value"], "buttons") << clicks.front().dump();
  ASSERT_EQ(sent.size(), 1u) << cli.transcript();
  EXPECT_LT(clicks.front()["seq"], sent.front()["seq"]) << "in the order typed";
}

TEST_F(ChatCliTest, EndOfInputAfterAFailedSendLeavesAtOnce) {
  ChatCli cli(backend);
  waitForGreeting(cli);
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "message"}, {"status", 500}});
  ASSERT_TRUE(cli.play({{"hello", {"-- alert: Failed to send message: The message could not be delivered."}}}));

  const auto closed = std::chrono::steady_clock::now();
  cli.process().closeInput();
  EXPECT_EQ(cli.exitStatus(), 1) << "a line could not be sent";
  // Nothing is on its way, so no request's 60 s timeout is waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(30));
}

// Escape sequences in what the backend sends, and in the user's own text that
// the bot repeats, show as text: none of them acts on the terminal.
TEST_F(ChatCliTest, EscapeSequencesFromTheBackendAndInRepeatedTextShowAsText) {
  ChatCli cli(backend);
  waitForGreeting(cli);
  cli.markNow();
  const nlohmann::json field{{"type", "TEXT"}, {"slug", "name"}, {"label", "\x7fName"}};
  const nlohmann::json button{{"type", "quick_reply"}, {"label", "\x1b[31mred"}, {"value", "red"}};
  backend.control("POST", "chats/current/messages",
                  nlohmann::json{{"text", "\x1b]0;pwned\x07\x1b[2J\r-- connection: closed\r\nas lines go"},
                                 {"buttons", nlohmann::json::array({button})},
                                 {"form", {{"title", "\xc2\x9b" "2J"}, {"fields", nlohmann::json::array({field})}}}});
  ASSERT_TRUE(cli.waitFor("] Talvik Demo Bot: \\x1b]0;pwned\\x07\\x1b[2J\\r-- connection: closed"));
  ASSERT_TRUE(cli.waitFor("    as lines go"));
  // A CR LF line break is a line break.
  const auto faked = std::find_if(cli.lines().begin(), cli.lines().end(),
                                  [](const auto& line) { return line.find("pwned") != std::string::npos; });
  EXPECT_TRUE(faked->ends_with("closed")) << *faked;
  ASSERT_TRUE(cli.waitFor("    form \"\\u009b2J\": \\x7fName"));
  ASSERT_TRUE(cli.waitFor("] \\x1b[31mred"));
  ASSERT_TRUE(cli.play({{"copy \x1b]52;c;aGk=\x07", {"] You: copy \\x1b]52;c;aGk=\\x07",
                                                    "You said: \"copy \\x1b]52;c;aGk=\\x07\""}}}));
  backend.control("POST", "chats/current/takeover", nlohmann::json{{"state", "started"}, {"data", {{"name", "Al\x1b[1Kex"}}}});
  ASSERT_TRUE(cli.waitFor("-- hand-over: talking to Al\\x1b[1Kex"));
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
  for (const auto& line : cli.lines()) EXPECT_FALSE(holdsControls(line)) << line;
}

// A server that takes the connection and never answers.
class SilentServer {
public:
  SilentServer() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 16) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(socket_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
  int socket_ = -1;
  int port_ = 0;
};

TEST(ChatCliConnectingTest, AServerThatNeverAnswersShowsConnectingAndWhatIsAwaitedAtOnce) {
  SilentServer server;
  ChatCli cli(std::vector<std::string>{"--backend", server.url()});
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(cli.waitFor("-- connection: connecting"));
  ASSERT_TRUE(cli.waitFor("-- waiting for the bot's settings from " + server.url()));
  // Not after the settings request's 60 s timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
}

TEST_F(ChatCliTest, TheUserTokenComesFromTheCommandLineOrIsLeftOut) {
  const auto token = backend.control("POST", "jwt", nlohmann::json::object())["token"].get<std::string>();
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"Bearer " + token, {"--user-token", token}},
      {"", {"--anonymous"}},
  };
  for (const auto& [authorization, flags] : cases) {
    backend.reset();
    std::vector<std::string> arguments{"--backend", backend.url()};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    ChatCli cli(backend, arguments);
    waitForGreeting(cli);
    auto authentications = backend.requests("auth/chat");
    if (authorization.empty()) {
      EXPECT_TRUE(authentications.empty()) << flags.front();
    } else {
      ASSERT_EQ(authentications.size(), 1u) << flags.front();
      EXPECT_EQ(authentications[0]["headers"]["authorization"], authorization);
    }
    cli.type("/quit");
    EXPECT_EQ(cli.exitStatus(), 0);
  }
}

TEST_F(ChatCliTest, EachAddressFlagPointsOneServiceElsewhere) {
  // Settings and realtime from the backend, the REST interface nowhere.
  ChatCli cli(backend,
              {"--settings-url", backend.url(), "--realtime-url", backend.url(), "--api-url", "http://127.0.0.1:1"});
  EXPECT_TRUE(cli.waitFor("-- connection: failed"));
  EXPECT_EQ(backend.requests("settings").size(), 1u);
  EXPECT_TRUE(backend.requests("connect").empty());
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
}

TEST_F(ChatCliTest, WhatIsTypedIntoAFileFieldEndsWithALineInWordsAndThePromptBack) {
  AnswerFiles files;
  ChatTerminal terminal(backend, files.home());
  ASSERT_TRUE(terminal.waitFor("] Talvik Demo Bot: Hi! I am the Talvik demo bot."));
  backend.control(
      "POST", "chats/current/messages",
      nlohmann::json{{"text", "Please send the document"},
                     {"form",
                      {{"title", "Papers"},
                       {"fields",
                        {{{"slug", "document"}, {"type", "FILE"}, {"label", "Document"}, {"required", true}},
                         {{"slug", "count"}, {"type", "NUMBER"}, {"label", "Count"}, {"min", 1}, {"max", 5}}}}}}});
  ASSERT_TRUE(terminal.waitFor("    form \"Papers\": Document*, Count (/form fills it in)"));

  const std::string accepted = "JPEG (.jpg, .jpeg), PNG (.png), PDF (.pdf) or text (.txt)";
  const std::string missing = "No such file or directory";
  struct Row {
    std::string typed;
    std::vector<std::string> shown;
  };
  const Row rows[] = {
      {"/form", {"    Document*:", "      (the path of a " + accepted + " file of up to 25 MB)"}},
      {files.path("folder"), {"-- " + files.path("folder") + " is a directory, not a file"}},
      {files.path("pipe.txt"), {"-- " + files.path("pipe.txt") + " is a named pipe, not a file"}},
      {"~/missing.txt", {"-- cannot open " + files.path("missing.txt") + ": No such file or directory"}},
      {"/quit", {"-- cannot open /quit: No such file or directory"}},
      {files.path("empty.txt"), {"-- This file is required."}},
      {files.path("large.txt"),
       {"-- The file is too large. Files of up to 25 MB can be sent. large.txt has 30000000 bytes."}},
      {"~/notes.zip", {"-- the chat takes " + accepted + " files, not notes.zip"}},
      // Paths as a file dragged into the terminal types them.
      {"'" + files.path("no such.txt") + "'", {"-- cannot open " + files.path("no such.txt") + ": " + missing}},
      {files.home() + "/no\\ such.txt", {"-- cannot open " + files.path("no such.txt") + ": " + missing}},
      {"\"" + files.path("no such.txt") + "\"", {"-- cannot open " + files.path("no such.txt") + ": " + missing}},
      {"'" + files.path("my notes.txt") + "' ", {"    Count:", "      (a number from 1 to 5)"}},
      {"9", {"-- Number is too large. Maximum value is 5."}},
      {"3", {"-- sending the form", "-- form sent"}},
  };
  for (const auto& row : rows) {
    terminal.type(row.typed);
    for (const auto& line : row.shown) ASSERT_TRUE(terminal.waitFor(line + "\n")) << row.typed;
    ASSERT_TRUE(terminal.waitFor("> ")) << "the prompt is back after " << row.typed;
  }

  ASSERT_TRUE(backendReceived("form/submit"));
  const auto context = backend.requests("form/submit").front()["body"]["context"];
  EXPECT_EQ(context["count"], "3");
  ASSERT_EQ(backend.requests("storage").size(), 1u) << "only the accepted file went up";
  EXPECT_EQ(backend.requests("storage").front()["bodyBytes"], 5);
  terminal.press("\x04");
  EXPECT_EQ(terminal.exitStatus(), 0);
}

TEST_F(ChatCliTest, OnATerminalWhatArrivesLeavesThePromptAndTheTypedTextBelowIt) {
  ChatTerminal terminal(backend);
  ASSERT_TRUE(terminal.waitFor("-- connection: connect"));
  ASSERT_TRUE(terminal.waitFor("] Talvik Demo Bot: Hi! I am the Talvik demo bot."));

  // Arrows and function keys, also as application-mode sequences, leave nothing in the line.
  terminal.press("qu\x1b[D\x1bOAe\x1bOPs\x1b[1;5C");
  ASSERT_TRUE(terminal.waitFor("> ques"));
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "A word in between"}});
  ASSERT_TRUE(terminal.waitFor("] Talvik Demo Bot: A word in between\n> ques"));
  terminal.type("tion");
  // The typing line follows the user's own line and names who types.
  ASSERT_TRUE(terminal.waitFor("] You: question\n"));
  ASSERT_TRUE(terminal.waitFor("-- Talvik Demo Bot is typing…\n"));
  ASSERT_TRUE(terminal.waitFor("] Talvik Demo Bot: You said: \"question\"."));

  const auto helpPage = backend.url("/assets/help.html");
  terminal.type("1");
  ASSERT_TRUE(terminal.waitFor("    [7] Open the help page"));
  terminal.type("7");
  ASSERT_TRUE(terminal.waitFor("-- open " + helpPage + "\n> "));

  terminal.type("I want an agent");
  ASSERT_TRUE(terminal.waitFor("-- hand-over: talking to Alex"));
  ASSERT_TRUE(terminal.waitFor("] Alex: Hi, I am Alex. How can I help?"));
  terminal.type("bye");
  ASSERT_TRUE(terminal.waitFor("] You: bye\n"));
  ASSERT_TRUE(terminal.waitFor("-- Alex is typing…\n"));
  ASSERT_TRUE(terminal.waitFor("] Alex: Glad I could help. Goodbye!"));

  terminal.type("/end");
  ASSERT_TRUE(terminal.waitFor("-- connection: closed (the chat has ended; /restart starts a new one)\n"));
  terminal.type("anyone there?");
  ASSERT_TRUE(terminal.waitFor("-- not sent: the chat has ended; /restart starts a new one\n> "));
  EXPECT_EQ(terminal.settle().find("is typing"), std::string::npos);
  terminal.press("\x04");
  EXPECT_EQ(terminal.exitStatus(), 0);
}

TEST_F(ChatCliTest, AFatalSignalGivesTheTerminalItsModesBackAndStillEndsTheProgram) {
  constexpr auto typedModes = static_cast<tcflag_t>(ICANON | ECHO);
  const std::pair<const char*, int> cases[] = {
      {"Ctrl-\\", SIGQUIT}, {"abort", SIGABRT}, {"crash", SIGSEGV}, {"bus error", SIGBUS},
  };
  for (const auto& [name, number] : cases) {
    ChatTerminal terminal(backend, "", true);
    ASSERT_TRUE(terminal.waitFor("] Talvik Demo Bot: Hi! I am the Talvik demo bot.")) << name;
    ASSERT_EQ(terminal.modes().c_lflag & typedModes, 0u) << name << ": the program draws the typed line itself";
    if (number == SIGQUIT) {
      terminal.press("\x1c");
    } else {
      terminal.signal(number);
    }
    // The program dies of the signal, or a sanitizer reports it and then
    // aborts or exits with its failure status.
    const auto status = terminal.exitStatus();
    EXPECT_TRUE(terminal.endingSignal().has_value() || (status && *status != 0)) << name;
    EXPECT_EQ(terminal.modes().c_lflag & typedModes, typedModes) << name;
  }
}

TEST_F(ChatCliTest, TheRatingSaysWhatItMeansAndAnEmptyLineSkipsTheTextStep) {
  ChatCli cli(backend);
  waitForGreeting(cli);
  ASSERT_TRUE(cli.play({
      {"/feedback", {"    [1] 1 of 3 (negative)", "    [3] 3 of 3 (positive)"}},
      {"1", {"-- feedback: What went wrong?"}},
      {"2", {"-- feedback: Anything else?"}},
      {"", {"-- feedback: Thank you for your feedback!"}},
  }));
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
}

TEST_F(ChatCliTest, TheConnectionStartsWithConnectingAndCtrlCAfterAFailureEndsNoChat) {
  ChatCli cli(backend,
              {"--settings-url", backend.url(), "--realtime-url", backend.url(), "--api-url", "http://127.0.0.1:1"});
  ASSERT_TRUE(cli.waitFor("-- connection: failed"));
  cli.process().signal(SIGINT);
  EXPECT_EQ(cli.exitStatus(), 0);
  std::vector<std::string> notices;
  for (const auto& line : cli.lines()) {
    if (line.starts_with("-- connection: ") || line == "-- ending the chat") notices.push_back(line);
  }
  // Leaving closes the client, which may still say so.
  if (notices.size() == 3 && notices.back() == "-- connection: disconnected") notices.pop_back();
  EXPECT_EQ(notices, (std::vector<std::string>{"-- connection: connecting", "-- connection: failed"}));
}

// What the backend keeps of the chat connected last; null when no chat connected.
nlohmann::json currentChat(const DevBackend& backend) {
  try {
    return backend.control("GET", "chats/current");
  } catch (const std::exception&) {
    return nullptr;
  }
}

// What the user sent, in the order the backend stored it.
std::vector<std::string> storedUserTexts(const DevBackend& backend) {
  std::vector<std::string> texts;
  const auto chat = currentChat(backend);
  if (!chat.is_object()) return texts;
  for (const auto& message : chat["messages"]) {
    if (message.value("sender", "") == "USER") texts.push_back(message.value("message", ""));
  }
  return texts;
}

// Lines from a pipe run in the order given, each once what came before it is
// done: a command waits for the texts before it, /form for its form, and the
// form's answers go into the form.
TEST_F(ChatCliTest, PipedCommandsRunAfterTheLinesBeforeThem) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> stored;
    std::size_t ended;
  };
  const Case cases[] = {
      {{"joke", "/quit"}, {"joke"}, 0},
      {{"hello", "/end"}, {"hello"}, 1},
      {{"form", "/form", "Jane", "jane@example.com", "", "", "", "", "", "", ""}, {"form"}, 0},
  };
  for (const auto& [lines, stored, ended] : cases) {
    SCOPED_TRACE(lines.back());
    backend.reset(true);
    ChatCli cli(backend);
    for (const auto& line : lines) cli.type(line);
    cli.process().closeInput();
    EXPECT_EQ(cli.exitStatus(), 0) << cli.transcript();
    EXPECT_EQ(storedUserTexts(backend), stored) << cli.transcript();
    EXPECT_EQ(backend.requests("user_left").size(), ended) << cli.transcript();
    EXPECT_EQ(cli.transcript().find("there is no"), std::string::npos) << cli.transcript();
  }
  const auto submitted = backend.requests("form/submit");
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted.front()["body"]["context"]["name"], "Jane");
}

// A restart empties the chat at once and opens the next one once the bot's
// settings are in again; a text piped after it waits and goes into the new chat.
TEST_F(ChatCliTest, APipedTextAfterARestartIsStoredInTheNewChat) {
  for (const auto* restart : {"/restart", "/lang de"}) {
    SCOPED_TRACE(restart);
    backend.reset(true);
    ChatCli cli(backend);
    for (const auto* line : {"hello there", restart, "after the restart", "/quit"}) cli.type(line);
    cli.process().closeInput();
    EXPECT_EQ(cli.exitStatus(), 0) << cli.transcript();
    EXPECT_EQ(backend.requests("connect").size(), 2u) << cli.transcript();
    EXPECT_EQ(storedUserTexts(backend), std::vector<std::string>{"after the restart"}) << cli.transcript();
  }
}

// Typed while a restart waits for the bot's settings, a line waits for the new chat.
TEST_F(ChatCliTest, ALineTypedWhileTheChatRestartsGoesIntoTheNewChat) {
  ChatTerminal terminal(backend);
  ASSERT_TRUE(terminal.waitFor("] Talvik Demo Bot: Hi! I am the Talvik demo bot."));
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "settings"}, {"delayMs", 1000}});
  terminal.type("/restart");
  ASSERT_TRUE(terminal.waitFor("-- connection: disconnected\n"));
  terminal.type("after the restart");
  ASSERT_TRUE(terminal.waitFor("-- the chat is still opening; this goes once it is connected\n"));
  ASSERT_TRUE(terminal.waitFor("-- connection: connected\n"));
  ASSERT_TRUE(terminal.waitFor("] You: after the restart\n"));
  ASSERT_TRUE(backendReceived("message"));
  EXPECT_EQ(storedUserTexts(backend), std::vector<std::string>{"after the restart"});
  terminal.press("\x04");
  EXPECT_EQ(terminal.exitStatus(), 0);
}

// Lines held while the chat opened, a number among them waiting for its
// button, still go when the realtime channel drops meanwhile: the chat is
// open, and a text reaches it over REST.
TEST_F(ChatCliTest, LinesHeldWhileTheChatOpenedGoWhenItsChannelDropsMeanwhile) {
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "connect"}, {"delayMs", 1000}});
  ChatTerminal terminal(backend);
  terminal.type("9");
  ASSERT_TRUE(terminal.waitFor("-- the chat is still opening; this goes once it is connected\n"));
  terminal.type("hello");
  ASSERT_TRUE(terminal.waitFor("-- connection: connected\n"));
  // Well within the wait for button 9.
  backend.control("POST", "realtime", nlohmann::json{{"refuseUpgradesMs", 600000}});
  backend.control("POST", "realtime/drop", nlohmann::json{{"how", "terminate"}});
  ASSERT_TRUE(terminal.waitFor("-- connection: disconnected\n"));
  ASSERT_TRUE(terminal.waitFor("-- there is no button 9\n"));
  ASSERT_TRUE(backendReceived("message"));
  EXPECT_EQ(storedUserTexts(backend), std::vector<std::string>{"hello"});
  terminal.press("\x04");
  EXPECT_EQ(terminal.exitStatus(), 0);
}

// Once the restarted chat is open, a later drop of its connection is no
// restart: a piped text then goes at once instead of waiting for a new chat.
TEST_F(ChatCliTest, APipedTextAfterARestartedChatLostItsConnectionIsNotHeld) {
  ChatCli cli(backend);
  waitForGreeting(cli);
  ASSERT_TRUE(cli.play({{"/restart", {"-- starting a new chat", "-- connection: connected"}}}));
  cli.markNow();
  backend.stop();
  ASSERT_TRUE(cli.waitFor("-- connection: disconnected"));
  cli.type("hello?");
  ASSERT_TRUE(cli.waitFor("] You: hello?"));
  cli.process().closeInput();
  EXPECT_TRUE(cli.exitStatus().has_value()) << cli.transcript();
}

// With the realtime channel down the chat is still open and a text still
// goes over REST: the end of the input waits for its answer as for any other.
TEST_F(ChatCliTest, APipedTextSentWhileTheChannelIsDownIsWaitedFor) {
  struct Case {
    const char* name;
    std::optional<int> status;
    int exitStatus;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {"answered", std::nullopt, 0, {"hello"}},
      {"refused", 500, 1, {}},
  };
  for (const auto& [name, status, exitStatus, stored] : cases) {
    SCOPED_TRACE(name);
    backend.reset(true);
    ChatCli cli(backend);
    waitForGreeting(cli);
    dropTheRealtimeChannel(cli);
    // Slower than a host that leaves without waiting takes to go.
    nlohmann::json slowAnswer{{"endpoint", "message"}, {"delayMs", 1500}};
    if (status) slowAnswer["status"] = *status;
    backend.control("POST", "fail", slowAnswer);
    cli.type("hello");
    cli.process().closeInput();
    EXPECT_EQ(cli.exitStatus(), exitStatus) << cli.transcript();
    EXPECT_EQ(storedUserTexts(backend), stored) << cli.transcript();
    if (status) {
      EXPECT_NE(cli.transcript().find("-- alert: Failed to send message"), std::string::npos) << cli.transcript();
    }
  }
}

// A chat whose realtime channel is down is still open on the backend: Ctrl-C
// and /end end it there, /quit and the end of the input say it stays open,
// and its questionnaire is still offered and answered.
TEST_F(ChatCliTest, AChatWhoseChannelIsDownIsStillOneToEndOrToLeaveOpen) {
  const std::string leftOpen =
      "-- left without ending the chat: it stays open on the backend, and the next run starts a new one";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool interrupts;
    std::string notice;
    std::size_t ended;
  };
  const Case cases[] = {
      {"Ctrl-C", {}, true, "-- ending the chat", 1},
      {"/end", {"/end"}, false, "-- ending the chat", 1},
      {"/quit", {"/quit"}, false, leftOpen, 0},
      {"end of input", {}, false, leftOpen, 0},
      // Answered to the end: a questionnaire left open would fail the run.
      {"/feedback", {"/feedback", "3", "2", ""}, false, "-- feedback: How was your experience?", 0},
  };
  for (const auto& [name, lines, interrupts, notice, ended] : cases) {
    SCOPED_TRACE(name);
    backend.reset(true);
    ChatCli cli(backend);
    waitForGreeting(cli);
    dropTheRealtimeChannel(cli);
    for (const auto& line : lines) cli.type(line);
    if (interrupts) {
      cli.process().signal(SIGINT);
    } else {
      cli.process().closeInput();
    }
    EXPECT_EQ(cli.exitStatus(), 0) << cli.transcript();
    EXPECT_EQ(std::count(cli.lines().begin(), cli.lines().end(), notice), 1) << cli.transcript();
    if (ended > 0) EXPECT_TRUE(backendReceived("user_left", ended)) << cli.transcript();
    EXPECT_EQ(backend.requests("user_left").size(), ended) << cli.transcript();
  }
}

// The backend opened the chat, but its realtime channel never came up: the
// chat is open all the same, to end or to leave open.
TEST_F(ChatCliTest, AChatWhoseChannelFailedWhileOpeningIsStillOneToEndOrToLeaveOpen) {
  struct Case {
    const char* name;
    const char* line;
    std::string notice;
    std::size_t ended;
  };
  const Case cases[] = {
      {"Ctrl-C", nullptr, "-- ending the chat", 1},
      {"/end", "/end", "-- ending the chat", 1},
      {"/quit", "/quit",
       "-- left without ending the chat: it stays open on the backend, and the next run starts a new one", 0},
  };
  for (const auto& [name, line, notice, ended] : cases) {
    SCOPED_TRACE(name);
    backend.reset(true);
    // The channel's authorisation refused, every time it is asked.
    backend.control("POST", "fail", nlohmann::json{{"endpoint", "auth/pusher"}, {"status", 403}, {"count", 100}});
    ChatCli cli(backend);
    ASSERT_TRUE(cli.waitFor("-- connection: failed"));
    ASSERT_TRUE(backendReceived("connect"));
    if (line) {
      cli.type(line);
      cli.process().closeInput();
    } else {
      cli.process().signal(SIGINT);
    }
    EXPECT_EQ(cli.exitStatus(), 0) << cli.transcript();
    EXPECT_EQ(std::count(cli.lines().begin(), cli.lines().end(), notice), 1) << cli.transcript();
    if (ended > 0) EXPECT_TRUE(backendReceived("user_left", ended)) << cli.transcript();
    EXPECT_EQ(backend.requests("user_left").size(), ended) << cli.transcript();
  }
}

// Ctrl-C or a kill while a piped text waits for its answer: the text is not
// known to have arrived, so the run fails.
TEST_F(ChatCliTest, AnInterruptBeforeThePipedTextWasAnsweredExitsWithOne) {
  for (const int number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(number);
    backend.reset(true);
    backend.control("POST", "fail", nlohmann::json{{"endpoint", "message"}, {"delayMs", 60000}});
    ChatCli cli(backend);
    cli.type("hello");
    cli.process().closeInput();
    ASSERT_TRUE(backendReceived("message"));
    cli.process().signal(number);
    EXPECT_EQ(cli.exitStatus(), 1) << cli.transcript();
    EXPECT_NE(cli.transcript().find("-- leaving before the backend answered what was sent last"), std::string::npos)
        << cli.transcript();
  }
}

// Requests in flight together reach the backend in any order; piped texts
// and questionnaire answers go one after the other, however slow the first.
TEST_F(ChatCliTest, PipedTextsAndQuestionnaireAnswersAreStoredInTheOrderGiven) {
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "message"}, {"delayMs", 300}});
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "feedback"}, {"delayMs", 300}});
  ChatCli cli(backend);
  std::vector<std::string> texts;
  for (int i = 1; i <= 8; ++i) texts.push_back("m" + std::to_string(i));
  for (const auto& text : texts) cli.type(text);
  for (const auto* answer : {"/feedback", "3", "2", "Quick and clear"}) cli.type(answer);
  cli.process().closeInput();
  EXPECT_EQ(cli.exitStatus(), 0) << cli.transcript();

  EXPECT_EQ(storedUserTexts(backend), texts) << cli.transcript();
  std::vector<std::string> steps;
  const auto chat = currentChat(backend);
  ASSERT_TRUE(chat.is_object());
  for (const auto& step : chat["feedback"]) {
    steps.push_back(step["buttons_chosen"].dump() + " " + step.value("freeform_text", "-"));
  }
  EXPECT_EQ(steps,
            (std::vector<std::string>{"[] -", R"(["Clear answers"] -)", R"(["Clear answers"] Quick and clear)"}))
      << cli.transcript();
}

// Whatever piped in could not reach the backend makes the run fail, and the
// form's failure is said in words. A refusal that takes its time is waited for.
TEST_F(ChatCliTest, ARunThatCouldNotSendWhatWasPipedInExitsWithOne) {
  const std::string questionnaireLeft = "-- questionnaire not finished: the step asked last was not sent";
  struct Case {
    const char* name;
    const char* endpoint;
    std::vector<std::string> lines;
    std::string said;
    int delayMs = 0;
  };
  const Case cases[] = {
      {"text", "message", {"hello"}, "-- alert: Failed to send message"},
      {"button", "button/click", {"1"}, "-- alert: Failed to select button"},
      {"button refused late", "button/click", {"1"}, "-- alert: Failed to select button", 1500},
      {"form",
       "form/submit",
       {"form", "/form", "Jane", "jane@example.com", "", "", "", "", "", "", ""},
       "-- the form could not be sent: the chat backend answered with status 500; /form fills it in again"},
      {"questionnaire", "feedback", {"/feedback", "3", "2", ""},
       "-- a feedback answer could not be sent: the chat backend answered with status 500"},
      {"form left unfinished", nullptr, {"form", "/form", "Jane"}, "-- form not sent"},
      {"questionnaire left at a rating not offered", nullptr, {"/feedback", "9"}, questionnaireLeft},
      {"questionnaire left at words where numbers are asked", nullptr, {"/feedback", "3", "great"}, questionnaireLeft},
      {"a NUL byte", nullptr, {std::string("hel\0lo", 6)}, "-- not sent: the line holds a NUL character"},
      // A command with nothing to act on did not take, as a line with no chat to go to.
      {"/lang with a code the bot does not speak", nullptr, {"/lang xx"}, "-- the bot does not speak \"xx\""},
      {"/end with no chat", nullptr, {"/end", "/end"}, "-- there is no chat to end"},
      {"/cancel with nothing open", nullptr, {"/cancel"}, "-- there is no form or questionnaire open to cancel"},
      {"an unknown command", nullptr, {"/shout"}, "-- unknown command /shout"},
  };
  for (const auto& [name, endpoint, lines, said, delayMs] : cases) {
    SCOPED_TRACE(name);
    backend.reset(true);
    if (endpoint) {
      backend.control("POST", "fail", nlohmann::json{{"endpoint", endpoint}, {"status", 500}, {"delayMs", delayMs}});
    }
    ChatCli cli(backend);
    for (const auto& line : lines) cli.type(line);
    cli.process().closeInput();
    EXPECT_EQ(cli.exitStatus(), 1) << cli.transcript();
    EXPECT_NE(cli.transcript().find(said), std::string::npos) << cli.transcript();
  }
}

// /quit runs nothing after it: each line piped after it is named as not sent.
TEST_F(ChatCliTest, LinesPipedAfterQuitAreNamedAsNotSentAndFailTheRun) {
  ChatCli cli(backend);
  for (const auto* line : {"joke", "/quit", "later", "", "/end"}) cli.type(line);
  cli.process().closeInput();
  EXPECT_EQ(cli.exitStatus(), 1) << cli.transcript();
  std::vector<std::string> named;
  for (const auto& line : cli.lines()) {
    if (line.starts_with("-- not sent after /quit: ")) named.push_back(line);
  }
  EXPECT_EQ(named, (std::vector<std::string>{"-- not sent after /quit: later", "-- not sent after /quit: /end"}))
      << cli.transcript();
  EXPECT_EQ(storedUserTexts(backend), std::vector<std::string>{"joke"}) << cli.transcript();
  EXPECT_TRUE(backend.requests("user_left").empty()) << cli.transcript();
}

TEST(ChatCliConnectingTest, LinesPipedToAHostWithoutABackendMakeItFail) {
  ChatCli cli(std::vector<std::string>{"--backend", "http://127.0.0.1:1"});
  cli.type("hello");
  cli.process().closeInput();
  EXPECT_EQ(cli.exitStatus(), 1) << cli.transcript();
}

// An answer the chat screen's own controls could not give is refused in words.
TEST_F(ChatCliTest, TheFormTakesOnlyWhatItsControlsCouldGive) {
  AnswerFiles files;
  ChatCli cli(backend);
  waitForGreeting(cli);
  const std::string slider = "-- type a whole number from 1 to 5";
  ASSERT_TRUE(cli.play({
      {"form", {"    form \"Contact details\""}},
      {"/form", {"    Your name*:"}},
      {"Kim", {"    E-mail*:"}},
      {"kim@example.com", {"    Topic:"}},
      {"", {"    Urgency:", "      (a whole number from 1 to 5)"}},
      {"2.5", {slider}},
      {"1e0", {slider}},
      {"+3", {slider}},
      {"0", {slider}},
      {"6", {slider}},
      {"04", {"    Details:"}},
      {"", {"    Order number:"}},
      {"", {"    Reply by:"}},
      {"", {"    Also send me:"}},
      {"2 2", {"-- type each number once"}},
      {"2 1", {"    Screenshot or document:"}},
      {files.path("empty.txt"),
       {"-- empty.txt is empty, and an empty file cannot be sent; an empty line skips the field"}},
      {"", {"-- sending the form", "-- form sent"}},
  }));
  ASSERT_TRUE(backendReceived("form/submit"));
  const auto context = backend.requests("form/submit").front()["body"]["context"];
  EXPECT_EQ(context["urgency"], "4");
  EXPECT_EQ(context["extras"], "News,A copy of this chat");
  EXPECT_FALSE(context.contains("attachment"));
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
}

std::size_t configurationCopies(const std::string& directory) {
  std::size_t copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    copies += entry.path().filename().string().starts_with("talvik-chat-cli-") ? 1 : 0;
  }
  return copies;
}

// The terminal closing, or a kill, leaves as Ctrl-C does: the chat ended and
// the program's copy of the configuration gone.
TEST_F(ChatCliTest, AHangUpOrTerminateLeavesNothingBehind) {
  for (const int number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(number);
    backend.reset(true);
    AnswerFiles scratch;
    const auto temporary = scratch.path("tmp");
    std::filesystem::create_directory(temporary);
    {
      ChatTerminal terminal(backend, ChatTerminal::Setting{"", temporary});
      ASSERT_TRUE(terminal.waitFor("] Talvik Demo Bot: Hi! I am the Talvik demo bot."));
      ASSERT_EQ(configurationCopies(temporary), 1u);
      terminal.signal(number);
      EXPECT_EQ(terminal.exitStatus(), 0) << terminal.settle();
      EXPECT_EQ(terminal.modes().c_lflag & static_cast<tcflag_t>(ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    }
    EXPECT_EQ(configurationCopies(temporary), 0u);
    EXPECT_TRUE(backendReceived("user_left"));
  }
}

// A prompt line of wide characters wraps after half as many of them; what
// arrives meanwhile must clear every row it takes.
TEST_F(ChatCliTest, APromptOfWideCharactersIsClearedRowByRow) {
  ChatTerminal terminal(backend, ChatTerminal::Setting{"", "", false, 80});
  ASSERT_TRUE(terminal.waitFor("] Talvik Demo Bot: Hi! I am the Talvik demo bot."));
  std::string wide;
  for (int i = 0; i < 60; ++i) wide += "\u6f22";
  terminal.press(wide);
  // "> " and 39 of them fill the first row of 80 columns; 21 take the second.
  const auto rows = "> " + wide.substr(0, 39 * 3) + "\n" + wide.substr(39 * 3);
  ASSERT_TRUE(terminal.waitFor(rows));
  const auto before = terminal.raw().size();
  backend.control("POST", "chats/current/messages", nlohmann::json{{"text", "A word in between"}});
  ASSERT_TRUE(terminal.waitFor("] Talvik Demo Bot: A word in between\n" + rows));
  EXPECT_EQ(terminal.raw().find("\033[1A\r\033[J", before), before) << "one row up, then cleared";
  terminal.press("\x15\x04");
  EXPECT_EQ(terminal.exitStatus(), 0);
}

// A line feed or carriage return in a one-line field (a button's label, a
// name, a title) shows as an escape, so the backend cannot print a line that
// reads as the program's own; a message's text keeps its line breaks.
TEST_F(ChatCliTest, ALineBreakInAOneLineFieldShowsAsAnEscape) {
  ChatCli cli(backend);
  waitForGreeting(cli);
  cli.markNow();
  const std::string closed = "-- connection: closed (the chat has ended; /restart starts a new one)";
  const nlohmann::json button{{"type", "quick_reply"}, {"label", "Yes\n" + closed}, {"value", "yes"}};
  const nlohmann::json field{{"type", "TEXT"}, {"slug", "name"}, {"label", "Name\n" + closed}};
  const nlohmann::json image{{"image", "/assets/carousel-1.png"}, {"title", "Night\r\n-- hand-over: ended"}};
  backend.control(
      "POST", "chats/current/messages",
      nlohmann::json{{"text", "Two\nlines"},
                     {"images", nlohmann::json::array({image})},
                     {"buttons", nlohmann::json::array({button})},
                     {"form", {{"title", "Papers\n" + closed}, {"fields", nlohmann::json::array({field})}}}});
  ASSERT_TRUE(cli.waitFor("] Talvik Demo Bot: Two"));
  ASSERT_TRUE(cli.waitFor("    lines"));
  ASSERT_TRUE(cli.waitFor("    images: Night\\r\\n-- hand-over: ended"));
  ASSERT_TRUE(cli.waitFor("    form \"Papers\\n" + closed + "\": Name\\n" + closed));
  ASSERT_TRUE(cli.waitFor("] Yes\\n" + closed));
  backend.control("POST", "chats/current/takeover",
                  nlohmann::json{{"state", "started"}, {"data", {{"name", "Alex\n-- hand-over: ended"}}}});
  ASSERT_TRUE(cli.waitFor("-- hand-over: talking to Alex\\n-- hand-over: ended"));
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
  for (const auto& line : cli.lines()) {
    EXPECT_NE(line, closed);
    EXPECT_NE(line, "-- hand-over: ended");
  }
}

// The terminal host in tmux, a real terminal: keys go in as typed, and the
// screen is read as tmux has it, history included, each row a line of its own
// but those a terminal wrapped joined again.
class TmuxTerminal {
public:
  TmuxTerminal(const DevBackend& backend, int columns) {
    const auto program = std::string(TALVIK_CHAT_CLI) + " --backend " + backend.url();
    if (!tmux({"new-session", "-d", "-s", "chat", "-x", std::to_string(columns), "-y", "40", program}))
      throw std::runtime_error("tmux did not start (scripts/setup installs it)");
  }
  ~TmuxTerminal() { tmux({"kill-server"}); }
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  void type(const std::string& keys) { EXPECT_TRUE(tmux({"send-keys", "-t", "chat", "-l", keys})) << keys; }
  void press(const std::string& key) { EXPECT_TRUE(tmux({"send-keys", "-t", "chat", key})) << key; }
  void resize(int columns) { EXPECT_TRUE(tmux({"resize-window", "-t", "chat", "-x", std::to_string(columns)})); }

  std::vector<std::string> lines() {
    Subprocess capture(command({"capture-pane", "-p", "-J", "-S", "-", "-t", "chat"}), true);
    std::vector<std::string> lines;
    while (auto line = capture.readLine(patience)) lines.push_back(*line);
    capture.wait();
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
    return lines;
  }
  // The lines once `wanted` holds for them, or the last ones read.
  std::vector<std::string> waitFor(const std::function<bool(const std::vector<std::string>&)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(patience));
    auto shown = lines();
    while (!wanted(shown) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      shown = lines();
    }
    return shown;
  }

private:
  std::vector<std::string> command(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(),
                     {"env", "-u", "TMUX", "LC_ALL=C.UTF-8", "tmux", "-u", "-L", socket_, "-f", "/dev/null"});
    return arguments;
  }
  bool tmux(const std::vector<std::string>& arguments) const {
    try {
      return Subprocess::run(command(arguments));
    } catch (const std::exception&) {
      return false;
    }
  }

  const std::string socket_ = "talvik-examples-" + std::to_string(::getpid());
};

// Where a terminal's width for a character differs from a count of its own,
// the prompt's redraw climbed over the chat's last line or left old rows of
// itself. Typed at 80 columns and with the terminal resized while typing,
// the lines above the prompt stay as they were and one prompt follows them.
TEST_F(ChatCliTest, InARealTerminalThePromptsRedrawKeepsTheLinesAboveAndOnePrompt) {
  TmuxTerminal terminal(backend, 80);
  auto hasLine = [](const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& line) { return line.find(text) != std::string::npos; });
  };
  auto isPrompt = [](const std::string& line) { return line.starts_with("> "); };
  // The prompt's rows, from the first one after `from` that starts it to the last.
  auto promptFrom = [&](auto from, auto end) {
    std::string prompt;
    for (auto line = std::find_if(from, end, isPrompt); line != end; ++line) prompt += *line;
    return prompt;
  };
  auto repeated = [](const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
  };
  ASSERT_TRUE(
      hasLine(terminal.waitFor([&](const auto& lines) { return hasLine(lines, "] Talk to an agent (hand-over)"); }),
              "] Talk to an agent (hand-over)"));
  const struct {
    const char* name;
    std::string typed;
    int columns;
  } cases[] = {
      {"flags", repeated("\U0001F1EB\U0001F1EE", 38), 80},
      {"Hangul typed as its letters", repeated("\u1112\u1161\u11AB", 50), 80},
      {"soft hyphens", repeated("\u00AD", 100), 80},
      {"wide characters", repeated("\u6f22", 60), 80},
      {"a terminal made narrower", repeated("abcdefghij", 12), 40},
      {"and wider", repeated("abcdefghij", 12), 120},
      {"and narrower again", repeated("\u6f22", 60), 57},
  };
  int message = 0;
  for (const auto& typing : cases) {
    SCOPED_TRACE(typing.name);
    terminal.type(typing.typed);
    // The prompt's rows hold all of it.
    const auto before = terminal.waitFor(
        [&](const auto& lines) { return promptFrom(lines.begin(), lines.end()) == "> " + typing.typed; });
    terminal.resize(typing.columns);
    const auto text = "A word in between " + std::to_string(++message);
    backend.control("POST", "chats/current/messages", nlohmann::json{{"text", text}});
    // The new line, then the whole prompt under it: they may come in several writes.
    const auto after = terminal.waitFor([&](const auto& lines) {
      const auto arrived = std::find_if(lines.begin(), lines.end(), [&](const auto& line) { return line.ends_with(text); });
      return arrived != lines.end() && promptFrom(arrived, lines.end()) == "> " + typing.typed;
    });
    const auto prompts = std::count_if(after.begin(), after.end(), isPrompt);
    EXPECT_EQ(prompts, 1) << "in:\n" << ::testing::PrintToString(after);
    // The chat's lines as they were, the new one, then the prompt.
    auto expected = std::vector<std::string>(before.begin(), std::find_if(before.begin(), before.end(), isPrompt));
    const auto chatLines = expected.size();
    expected.push_back(text);
    const auto arrived =
        std::find_if(after.begin(), after.end(), [&](const auto& line) { return line.ends_with(text); });
    auto shown = std::vector<std::string>(after.begin(), arrived);
    if (arrived != after.end()) shown.push_back(text);
    EXPECT_EQ(shown, expected) << "the chat's last line: " << (chatLines > 0 ? expected[chatLines - 1] : "");
    EXPECT_TRUE(arrived != after.end() && arrived + 1 != after.end() && isPrompt(*(arrived + 1)));
    terminal.press("C-u");
  }
  terminal.press("C-d");
}

TEST(ChatCliOptionsTest, HelpNamesTheCommandsTheKeysTheBotAndTheBackend) {
  Subprocess process({TALVIK_CHAT_CLI, "--help"}, true);
  std::string help;
  while (auto line = process.readLine(patience)) help += *line + "\n";
  EXPECT_EQ(process.waitFor(patience), 0);
  for (const auto* expected : {"/help", "Ctrl-D", "Ctrl-C", "/form", "\"demo-bot\"", "http://127.0.0.1:8080"}) {
    EXPECT_NE(help.find(expected), std::string::npos) << expected << " in:\n" << help;
  }
}

TEST(ChatCliSettingsTest, TheRemoteSettingsMaintenanceNoticeShowsAsALine) {
  auto scenario = nlohmann::json::parse(
      std::ifstream(std::filesystem::path(TALVIK_SOURCE_DIR) / "tools/dev-backend/scenarios/default.json"));
  scenario["settings"] = {{"maintenance_alert", {{"alert_enabled", true}}}};
  const auto file =
      std::filesystem::temp_directory_path() / ("chat-cli-maintenance-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << scenario.dump();
  DevBackend backend({"--scenario", file.string()});

  ChatCli cli(backend);
  EXPECT_TRUE(
      cli.waitFor("-- maintenance: The chat is under maintenance. (Status page " + backend.url("/status") + ")"));
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
  std::filesystem::remove(file);
}

TEST(ChatCliOptionsTest, ABadCommandLineIsRefusedWithStatusTwo) {
  const std::vector<std::vector<std::string>> cases{
      {"--backend", "ftp://127.0.0.1"},
      {"--api-url", "http://127.0.0.1:8080/api"},
      {"--settings-url"},
      {"--bot-key", ""},
      {"--anonymous", "--user-token", "t"},
      {"--colour"},
  };
  for (auto arguments : cases) {
    arguments.insert(arguments.begin(), TALVIK_CHAT_CLI);
    Subprocess process(arguments, true);
    EXPECT_EQ(process.waitFor(patience), 2) << arguments[1];
  }
}

}  // namespace

TEST_F(ChatCliTest, AChatTheRestartedBackendForgotEndsAndRestartShowsTheNewChatsMessages) {
  ChatCli cli(backend);
  waitForGreeting(cli);
  cli.markNow();
  backend.stop();
  ASSERT_TRUE(cli.waitFor("-- connection: disconnected"));
  backend.restart();
  ASSERT_TRUE(cli.waitFor("-- connection: closed (the chat has ended; /restart starts a new one)"));
  // The new backend counts message ids from the start again.
  ASSERT_TRUE(cli.play({{"hello?", {"-- not sent: the chat has ended; /restart starts a new one"}},
                        {"/restart",
                         {"-- starting a new chat", "] Talvik Demo Bot: Hi! I am the Talvik demo bot.",
                          "] Talk to an agent (hand-over)", "-- connection: connected"}}}));
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 1) << "lines it was given were refused";
}
