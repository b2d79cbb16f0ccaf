#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "tests/support/DevBackend.hpp"
#include "tests/support/Subprocess.hpp"

namespace {

using talvik::test::DevBackend;
using talvik::test::Subprocess;

constexpr double patience = 20.0;

// The terminal chat host against a dev backend, driven as a user would: a
// line typed, then the lines it prints read until the expected one shows up.
// What it prints is its interface, so the test reads its standard output.
class ChatCli {
public:
  ChatCli(const DevBackend& backend, std::vector<std::string> arguments = {}) {
    if (arguments.empty()) arguments = {"--backend", backend.url()};
    arguments.insert(arguments.begin(), TALVIK_CHAT_CLI);
    process_ = std::make_unique<Subprocess>(arguments, Subprocess::Launch{false, true});
  }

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
      {"form", {"    form \"Contact details\": Your name*, E-mail*, Topic, Urgency"}},
      {"3",
       {"] You: Rate this chat", "] Talvik Demo Bot: How did I do so far?", "    [9] 👍 Great",
        "    [10] 👎 Not great"}},
      {"9", {"] Talvik Demo Bot: Thanks for the kind words!"}},
      // Without bot delays the agent joins before the screen hears of the
      // request, so the waiting banner may be skipped; the system message is not.
      {"I want an agent",
       {"] System: Connecting you to an agent…", "-- hand-over: talking to Alex",
        "] Alex: Hi, I am Alex. How can I help?"}},
      {"bye", {"] Alex: Glad I could help. Goodbye!", "-- hand-over: ended"}},
      {"/end", {"-- connection: disconnected"}},
  }));
  ASSERT_TRUE(backendReceived("user_left"));
  ASSERT_TRUE(cli.play({
      {"/end", {"-- there is no chat to end"}},
      {"anyone there?", {"-- alert: Failed to send message: The message could not be delivered."}},
  }));
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);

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

TEST_F(ChatCliTest, TheBotsFormIsFilledInFieldByFieldAndSent) {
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
      {"", {"-- form sent"}},
  }));
  ASSERT_TRUE(backendReceived("form/submit"));
  const auto context = backend.requests("form/submit").front()["body"]["context"];
  EXPECT_EQ(context["name"], "Kim");
  EXPECT_EQ(context["email"], "kim@example.com");
  EXPECT_TRUE(context.contains("topic"));
  EXPECT_FALSE(context.contains("urgency"));
  ASSERT_TRUE(cli.waitFor("] Talvik Demo Bot: Thanks! I received your details."));

  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
}

TEST_F(ChatCliTest, CommandsChangeTheLanguageRestartAndExplainWhatTheyCannotDo) {
  ChatCli cli(backend);
  waitForGreeting(cli);

  ASSERT_TRUE(cli.play({
      {"/help", {"/end ends the chat"}},
      {"/shout", {"-- unknown command /shout"}},
      {"99", {"-- there is no button 99"}},
      {"/lang fi", {"-- the bot does not speak \"fi\"; it speaks en, de"}},
      {"/lang", {"-- /lang needs a language code: en, de"}},
      {"/lang de",
       {"-- starting a new chat in \"de\"", "] Talvik Demo Bot: Hallo! Ich bin der Talvik-Demobot.",
        "    [5] Knöpfe zeigen", "-- connection: connected"}},
      {"1", {"-- button 1 belongs to a message that is gone"}},
      {"5", {"] You: Knöpfe zeigen", "    [12] Ask me for feedback"}},
  }));

  // The hand-over banners, one state at a time.
  for (const auto& [state, banner] : {std::pair{"requested", "-- hand-over: waiting for an agent"},
                                      std::pair{"started", "-- hand-over: talking to "},
                                      std::pair{"ended", "-- hand-over: ended"}}) {
    cli.markNow();
    backend.control("POST", "chats/current/takeover", nlohmann::json{{"state", state}});
    EXPECT_TRUE(cli.waitFor(banner)) << state;
  }

  ASSERT_TRUE(cli.play({{"/restart", {"-- starting a new chat", "    [13] ", "-- connection: connected"}}}));
  EXPECT_EQ(backend.requests("connect").size(), 3u);

  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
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

TEST_F(ChatCliTest, EndOfInputLeavesAndKeepsTheChat) {
  ChatCli cli(backend);
  waitForGreeting(cli);

  cli.process().closeInput();
  EXPECT_EQ(cli.exitStatus(), 0);
  EXPECT_TRUE(backend.requests("user_left").empty());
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
  ChatCli cli(backend, {"--settings-url", backend.url(), "--realtime-url", backend.url(), "--api-url",
                        "http://127.0.0.1:1"});
  EXPECT_TRUE(cli.waitFor("-- connection: failed"));
  EXPECT_EQ(backend.requests("settings").size(), 1u);
  EXPECT_TRUE(backend.requests("connect").empty());
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
}

TEST(ChatCliSettingsTest, TheRemoteSettingsMaintenanceNoticeShowsAsALine) {
  auto scenario = nlohmann::json::parse(
      std::ifstream(std::filesystem::path(TALVIK_SOURCE_DIR) / "tools/dev-backend/scenarios/default.json"));
  scenario["settings"] = {{"maintenance_alert", {{"alert_enabled", true}}}};
  const auto file = std::filesystem::temp_directory_path() / ("chat-cli-maintenance-" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << scenario.dump();
  DevBackend backend({"--scenario", file.string()});

  ChatCli cli(backend);
  EXPECT_TRUE(cli.waitFor("-- maintenance: The chat is under maintenance. (Status page " + backend.url("/status") + ")"));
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
  ASSERT_TRUE(cli.waitFor("-- connection: conversationEnded"));
  // The new backend counts message ids from the start again.
  ASSERT_TRUE(cli.play({{"/restart",
                         {"-- starting a new chat", "] Talvik Demo Bot: Hi! I am the Talvik demo bot.",
                          "] Talk to an agent (hand-over)", "-- connection: connected"}}}));
  cli.type("/quit");
  EXPECT_EQ(cli.exitStatus(), 0);
}
