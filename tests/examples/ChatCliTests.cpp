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

  cli.type("what is this");
  ASSERT_TRUE(cli.waitFor("] You: what is this"));
  ASSERT_TRUE(cli.waitFor("] Talvik Demo Bot: You said: \"what is this\"."));

  cli.type("1");
  ASSERT_TRUE(cli.waitFor("] You: Show buttons"));
  ASSERT_TRUE(cli.waitFor("] Talvik Demo Bot: Here are a few things I can do:"));
  EXPECT_TRUE(cli.waitFor("    [5] Tell me a joke"));
  EXPECT_TRUE(cli.waitFor("    [7] Open the help page (link " + backend.url("/assets/help.html") + ")"));
  EXPECT_TRUE(cli.waitFor("    [8] Ask me for feedback"));
  cli.type("7");
  EXPECT_TRUE(cli.waitFor("-- open " + backend.url("/assets/help.html")));

  cli.type("form");
  ASSERT_TRUE(cli.waitFor("    form \"Contact details\": Your name*, E-mail*, Topic, Urgency"));

  cli.type("3");
  ASSERT_TRUE(cli.waitFor("] You: Rate this chat"));
  ASSERT_TRUE(cli.waitFor("] Talvik Demo Bot: How did I do so far?"));
  EXPECT_TRUE(cli.waitFor("    [9] 👍 Great"));
  EXPECT_TRUE(cli.waitFor("    [10] 👎 Not great"));
  cli.type("9");
  ASSERT_TRUE(cli.waitFor("] Talvik Demo Bot: Thanks for the kind words!"));

  // Without bot delays the agent joins before the screen hears of the
  // request, so the waiting banner may be skipped; the system message is not.
  cli.type("I want an agent");
  ASSERT_TRUE(cli.waitFor("] System: Connecting you to an agent…"));
  ASSERT_TRUE(cli.waitFor("-- hand-over: talking to Alex"));
  ASSERT_TRUE(cli.waitFor("] Alex: Hi, I am Alex. How can I help?"));
  cli.type("bye");
  ASSERT_TRUE(cli.waitFor("] Alex: Glad I could help. Goodbye!"));
  ASSERT_TRUE(cli.waitFor("-- hand-over: ended"));

  cli.type("/end");
  ASSERT_TRUE(cli.waitFor("-- connection: disconnected"));
  ASSERT_TRUE(backendReceived("user_left"));
  cli.type("/end");
  EXPECT_TRUE(cli.waitFor("-- there is no chat to end"));
  cli.type("anyone there?");
  EXPECT_TRUE(cli.waitFor("-- alert: Failed to send message: The message could not be delivered."));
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
  cli.type("what is this");
  ASSERT_TRUE(cli.waitFor("-- Talvik Demo Bot is typing…"));
  ASSERT_TRUE(cli.waitFor("] Talvik Demo Bot: You said:"));

  cli.type("/feedback");
  ASSERT_TRUE(cli.waitFor("-- feedback: How was your experience?"));
  ASSERT_TRUE(cli.waitFor("    [3] 3"));
  cli.type("7");
  ASSERT_TRUE(cli.waitFor("-- type one of the numbers 1 to 3"));
  cli.type("3");
  ASSERT_TRUE(cli.waitFor("-- feedback: What did you like?"));
  ASSERT_TRUE(cli.waitFor("    [2] Clear answers"));
  cli.type("2 1");
  ASSERT_TRUE(cli.waitFor("-- feedback: Anything else?"));
  cli.type("Quick and clear");
  ASSERT_TRUE(cli.waitFor("-- feedback: Thank you for your feedback!"));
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

TEST_F(ChatCliTest, CommandsChangeTheLanguageRestartAndExplainWhatTheyCannotDo) {
  ChatCli cli(backend);
  waitForGreeting(cli);

  cli.type("/help");
  EXPECT_TRUE(cli.waitFor("/end ends the chat"));
  cli.type("/shout");
  EXPECT_TRUE(cli.waitFor("-- unknown command /shout"));
  cli.type("99");
  EXPECT_TRUE(cli.waitFor("-- there is no button 99"));
  cli.type("/lang fi");
  EXPECT_TRUE(cli.waitFor("-- the bot does not speak \"fi\"; it speaks en, de"));
  cli.type("/lang");
  EXPECT_TRUE(cli.waitFor("-- /lang needs a language code: en, de"));

  cli.type("/lang de");
  ASSERT_TRUE(cli.waitFor("-- starting a new chat in \"de\""));
  ASSERT_TRUE(cli.waitFor("] Talvik Demo Bot: Hallo! Ich bin der Talvik-Demobot."));
  EXPECT_TRUE(cli.waitFor("    [5] Knöpfe zeigen"));
  EXPECT_TRUE(cli.waitFor("-- connection: connected"));

  cli.type("1");
  EXPECT_TRUE(cli.waitFor("-- button 1 belongs to a message that is gone"));
  cli.type("5");
  EXPECT_TRUE(cli.waitFor("] You: Knöpfe zeigen"));
  EXPECT_TRUE(cli.waitFor("    [12] Ask me for feedback"));

  // The hand-over banners, one state at a time.
  for (const auto& [state, banner] : {std::pair{"requested", "-- hand-over: waiting for an agent"},
                                      std::pair{"started", "-- hand-over: talking to "},
                                      std::pair{"ended", "-- hand-over: ended"}}) {
    cli.markNow();
    backend.control("POST", "chats/current/takeover", nlohmann::json{{"state", state}});
    EXPECT_TRUE(cli.waitFor(banner)) << state;
  }

  cli.type("/restart");
  ASSERT_TRUE(cli.waitFor("-- starting a new chat"));
  EXPECT_TRUE(cli.waitFor("    [13] "));
  EXPECT_TRUE(cli.waitFor("-- connection: connected"));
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
