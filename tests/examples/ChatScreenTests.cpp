#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "ControlCharacters.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/support/Subprocess.hpp"

namespace {

using talvik::test::DevBackend;
using talvik::test::holdsControls;
using talvik::test::Subprocess;

constexpr double patience = 20.0;

using Screen = std::vector<std::string>;

bool shows(const Screen& screen, const std::string& text) {
  return std::any_of(screen.begin(), screen.end(),
                     [&](const auto& line) { return line.find(text) != std::string::npos; });
}

// The chat screen host against a dev backend: a command written to its
// standard input, then the screens it prints read until one shows what the
// step expects. What it prints is its interface, so the test reads its
// standard output.
class ChatScreenHost {
public:
  explicit ChatScreenHost(const DevBackend& backend)
      : process_({TALVIK_CHAT_SCREEN, "--backend", backend.url()}, Subprocess::Launch{false, true}) {}

  void command(const std::string& line) { ASSERT_TRUE(process_.writeInput(line + "\n")) << line; }

  // The first screen printed from now on that shows every one of `texts`.
  Screen waitForScreen(const std::vector<std::string>& texts) {
    return waitForScreen([&](const Screen& screen) {
      return std::all_of(texts.begin(), texts.end(), [&](const auto& text) { return shows(screen, text); });
    });
  }

  Screen waitForScreen(const std::function<bool(const Screen&)>& wanted) {
    Screen screen;
    bool inScreen = false;
    while (auto line = process_.readLine(patience)) {
      output_.push_back(*line);
      if (*line == "--- chat screen") {
        screen.clear();
        inScreen = true;
      } else if (*line == "---" && inScreen) {
        inScreen = false;
        if (wanted(screen)) return screen;
      } else if (inScreen) {
        screen.push_back(*line);
      }
    }
    ADD_FAILURE() << "no screen as expected in:\n" << output();
    return {};
  }

  // A line outside the screens holding `text`, printed from now on.
  bool waitForLine(const std::string& text) {
    while (auto line = process_.readLine(patience)) {
      output_.push_back(*line);
      if (line->find(text) != std::string::npos) return true;
    }
    ADD_FAILURE() << "no line \"" << text << "\" in:\n" << output();
    return false;
  }

  std::optional<int> quit() {
    command("quit");
    return exitStatus();
  }
  // Its status once it has left by itself; what it printed meanwhile is kept.
  std::optional<int> exitStatus(double within = patience) {
    auto status = process_.waitFor(within);
    while (auto line = process_.readLine(0.5)) output_.push_back(*line);
    return status;
  }
  void endInput() { process_.closeInput(); }
  void signal(int number) const { process_.signal(number); }

  std::string output() const {
    std::string text;
    for (const auto& line : output_) text += line + "\n";
    return text;
  }
  const std::vector<std::string>& lines() const { return output_; }

private:
  Subprocess process_;
  std::vector<std::string> output_;
};

// Polls the backend's request log, which the host cannot see into.
bool backendReceived(const DevBackend& backend, const std::string& endpoint, std::size_t count = 1) {
  for (int i = 0; i < 500; ++i) {
    if (backend.requests(endpoint).size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ChatScreenExample, ShowsTheGreetingAButtonsAnswerATypedMessageAndASubmittedForm) {
  DevBackend backend;
  ChatScreenHost host(backend);

  // The greeting arrives as a bot message row and a row of its buttons.
  auto screen = host.waitForScreen({"IncomingMessageCell", "Hi! I am the Talvik demo bot.", "ButtonGroupCell",
                                    "] Show buttons", "] Fill in a form", "composer: \"\""});
  EXPECT_FALSE(shows(screen, "loading"));

  host.command("tap Show buttons");
  ASSERT_TRUE(host.waitForLine("> tap Show buttons"));
  host.waitForScreen({"Here are a few things I can do:", "] Tell me a joke"});
  ASSERT_TRUE(backendReceived(backend, "button/click"));

  host.command("type what is this");
  host.waitForScreen({"composer: \"what is this\", send enabled"});
  host.command("send");
  screen = host.waitForScreen({"SentMessageCell", "\"what is this\"", "You said: \"what is this\"."});
  EXPECT_TRUE(shows(screen, "composer: \"\"")) << "the composer is emptied once the text is sent";
  ASSERT_TRUE(backendReceived(backend, "message"));

  host.command("tap Fill in a form");
  screen = host.waitForScreen({"FormCell", "\"Contact details\"", "field 1 AIInput \"Your name *\": \"\"",
                               "field 2 AIInput \"E-mail *\"", "field 3 AIDropdown \"Topic\"",
                               "field 4 AISlider \"Urgency\"", "] Send", "] Cancel"});

  // Submit with the required fields empty: the form says so and sends nothing.
  host.command("tap Send");
  screen = host.waitForScreen({"alert: ", "This field is required.", "[Okay]"});
  host.command("alert Okay");
  ASSERT_TRUE(host.waitForLine("> alert Okay"));
  host.waitForScreen([](const Screen& shown) { return !shows(shown, "alert: "); });
  EXPECT_TRUE(backend.requests("form/submit").empty());
  host.command("fill 1 Kim");
  host.command("fill 2 kim@example.com");
  host.command("fill 3 Technical");
  // The slider shows only whole numbers from its lowest to its highest, and
  // says so when refused.
  for (const auto* beyond : {"9", "0", "4.5"}) {
    host.command(std::string("fill 4 ") + beyond);
    ASSERT_TRUE(
        host.waitForLine(std::string("? nothing took: fill 4 ") + beyond + " (it takes a whole number from 1 to 5)"));
  }
  host.command("fill 4 4");
  host.command("fill 7 Phone");
  host.command("fill 8 A copy of this chat | News");
  host.waitForScreen({"field 7 AIRadioButton \"Reply by\": \"Phone\" of E-mail | Phone",
                      "field 8 AICheckBox \"Also send me\": \"A copy of this chat | News\" of A copy of this chat | News"});
  // Filling the check boxes again leaves ticked only what it names.
  host.command("fill 8 News");
  host.waitForScreen({"\"Your name *\": \"Kim\"", "\"E-mail *\": \"kim@example.com\"", "\"Topic\": \"Technical\"",
                      "\"Urgency\": \"4\"", "\"Also send me\": \"News\" of"});
  host.command("tap Send");
  host.waitForScreen({"Thanks! I received your details."});
  ASSERT_TRUE(backendReceived(backend, "form/submit"));
  const auto submitted = backend.requests("form/submit").front();
  EXPECT_EQ(submitted["status"], 200) << submitted.dump();
  EXPECT_EQ(submitted["body"]["context"],
            (nlohmann::json{{"name", "Kim"},
                            {"email", "kim@example.com"},
                            {"topic", "Technical"},
                            {"urgency", "4"},
                            {"reply", "Phone"},
                            {"extras", "News"}}));

  host.command("tap No such button");
  EXPECT_TRUE(host.waitForLine("? nothing took: tap No such button"));
  // Only text goes into the composer, as it would reach the backend.
  const std::pair<std::string, std::string> refused[] = {{"caf\xE9", "caf\\xe9"}, {std::string("a\0b", 3), "a\\x00b"}};
  for (const auto& [text, shown] : refused) {
    host.command("type " + text);
    EXPECT_TRUE(host.waitForLine("? nothing took: type " + shown + " (it takes UTF-8 text without NUL characters)"));
  }
  EXPECT_EQ(host.quit(), 1) << "commands did not take";

  // Standard output holds the screens and the answers to commands, nothing of the library's.
  bool inScreen = false;
  for (const auto& line : host.lines()) {
    if (line == "--- chat screen" || line == "---") {
      inScreen = line != "---";
    } else if (!inScreen) {
      EXPECT_TRUE(line.starts_with("> ") || line.starts_with("? ")) << line;
    }
  }
}

// Commands piped in before the screen is there wait for it, a tap for the
// button that the greeting brings, a fill for the field of the form the tap
// before it brings, and the end of the input does not cut them short.
TEST(ChatScreenExample, PipedCommandsRunOnTheScreenOnceItIsThere) {
  DevBackend backend;
  ChatScreenHost host(backend);
  const std::vector<std::string> commands{"tap 1",       "type hi there", "send", "tap Fill in a form",
                                          "fill 1 Jane", "fill 2 jane@example.com", "tap Send"};
  for (const auto& command : commands) host.command(command);
  host.endInput();
  EXPECT_EQ(host.exitStatus(), 0);
  const auto& lines = host.lines();
  for (const auto& command : commands) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), "> " + command), lines.end()) << command << " in:\n"
                                                                                  << host.output();
  }
  ASSERT_EQ(backend.requests("button/click").size(), 2u) << host.output();
  const auto sent = backend.requests("message");
  ASSERT_EQ(sent.size(), 1u) << host.output();
  EXPECT_EQ(sent.front()["body"]["message"], "hi there");
  const auto submitted = backend.requests("form/submit");
  ASSERT_EQ(submitted.size(), 1u) << host.output();
  EXPECT_EQ(submitted.front()["body"]["context"]["name"], "Jane");
}

std::vector<std::string> sentTexts(const DevBackend& backend) {
  std::vector<std::string> texts;
  for (const auto& request : backend.requests("message")) texts.push_back(request["body"]["message"]);
  return texts;
}

// Each text leaves the composer before the next command types into it, and
// neither quit nor the end of the input leaves before the backend has
// answered the texts, however slowly, also with an alert about something
// else on screen; nothing after quit runs.
TEST(ChatScreenExample, PipedTextsAreSentOneByOneAndReachTheBackendBeforeItLeaves) {
  using namespace std::chrono_literals;
  // Long enough that a host leaving early would leave before the second text goes.
  constexpr auto answerDelay = 2000ms;
  struct Case {
    const char* name;
    bool quits;
    bool formRefusedFirst;
  };
  DevBackend backend;
  for (const auto& [name, quits, formRefusedFirst] : {Case{"end of input", false, false}, Case{"quit", true, false},
                                                      Case{"quit under a form's alert", true, true}}) {
    SCOPED_TRACE(name);
    backend.reset(true);
    if (formRefusedFirst) backend.control("POST", "fail", nlohmann::json{{"endpoint", "form/submit"}, {"status", 500}});
    backend.control("POST", "fail",
                    nlohmann::json{{"endpoint", "message"}, {"delayMs", answerDelay.count()}, {"count", 2}});
    ChatScreenHost host(backend);
    if (formRefusedFirst) {
      for (const auto* command : {"tap Fill in a form", "fill 1 Jane", "fill 2 jane@example.com", "tap Send"})
        host.command(command);
      host.waitForScreen({"alert: \"Failed to submit form\""});
    }
    const auto started = std::chrono::steady_clock::now();
    for (const auto* command : {"type one", "send", "type two", "send"}) host.command(command);
    if (quits) {
      host.command("quit");
      host.command("type three");
    } else {
      host.endInput();
    }
    // The refused form was never sent again, and the line after quit did not
    // take: either fails the run, not the texts.
    EXPECT_EQ(host.exitStatus(), formRefusedFirst || quits ? 1 : 0) << host.output();
    EXPECT_EQ(std::count(host.lines().begin(), host.lines().end(), "? a form sent was not accepted"),
              formRefusedFirst ? 1 : 0)
        << host.output();
    if (quits) {
      const auto& lines = host.lines();
      const auto quitAnswer = std::find(lines.begin(), lines.end(), "> quit");
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "> quit"), 1) << host.output();
      EXPECT_NE(std::find(quitAnswer, lines.end(), "? nothing took: type three"), lines.end()) << host.output();
    }
    // The status alone would not show a lost text in a run that fails anyway.
    EXPECT_EQ(std::count(host.lines().begin(), host.lines().end(), "? a text sent was not delivered"), 0)
        << host.output();
    // The second text goes once the first is answered.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * answerDelay);
    EXPECT_EQ(sentTexts(backend), (std::vector<std::string>{"one", "two"})) << host.output();
    EXPECT_EQ(std::count(host.lines().begin(), host.lines().end(), "> send"), 2) << host.output();
  }
}

TEST(ChatScreenExample, HelpListsTheCommands) {
  Subprocess process({TALVIK_CHAT_SCREEN, "--help"}, true);
  std::string help;
  while (auto line = process.readLine(patience)) help += *line + "\n";
  EXPECT_EQ(process.waitFor(patience), 0);
  for (const auto* command :
       {"--backend URL", "type TEXT", "send", "tap N", "fill N VALUE", "alert TITLE", "card TITLE", "quit"}) {
    EXPECT_NE(help.find(command), std::string::npos) << command << " in:\n" << help;
  }
}

// Escape sequences in what the backend sends, and in the commands the example
// repeats, show as text: none of them acts on the terminal.
TEST(ChatScreenExample, EscapeSequencesFromTheBackendAndInCommandsShowAsText) {
  DevBackend backend;
  ChatScreenHost host(backend);
  host.waitForScreen({"] Show buttons"});
  const nlohmann::json button{{"type", "quick_reply"}, {"label", "\x1b[31mred"}, {"value", "red"}};
  backend.control("POST", "chats/current/messages",
                  nlohmann::json{{"text", "\xc2\x9b" "2J"}, {"buttons", nlohmann::json::array({button})}});
  host.waitForScreen({"\"\\u009b2J\"", "] \\x1b[31mred"});
  host.command("type \x1b]0;pwned\x07");
  ASSERT_TRUE(host.waitForLine("> type \\x1b]0;pwned\\x07"));
  EXPECT_EQ(host.quit(), 0);
  for (const auto& line : host.lines()) EXPECT_FALSE(holdsControls(line)) << line;
}

// A command that did not take fails the run, as a piped line that did not
// take fails the terminal host's: a script can tell its taps happened.
TEST(ChatScreenExample, ACommandThatDidNotTakeFailsTheRun) {
  struct Case {
    const char* name;
    std::string commands;
    const char* answer;
    int status;
  };
  const Case cases[] = {
      {"a tap of no button", "tap 9", "? nothing took: tap 9", 1},
      {"a line after quit", "quit\ntype hi", "? nothing took: type hi", 1},
      {"text that is not UTF-8", "type caf\xE9", "? nothing took: type caf\\xe9", 1},
      {"commands that all took", "type hi\nquit", "> quit", 0},
      // Blank lines are no commands, in either host.
      {"blank lines around them", "\ntype hi\n \t\nquit\n", "> quit", 0},
  };
  DevBackend backend;
  for (const auto& [name, commands, answer, status] : cases) {
    SCOPED_TRACE(name);
    backend.reset(true);
    ChatScreenHost host(backend);
    host.waitForScreen({"Hi! I am the Talvik demo bot."});
    host.command(commands);
    ASSERT_TRUE(host.waitForLine(answer));
    host.endInput();
    EXPECT_EQ(host.exitStatus(), status) << host.output();
  }
}

// A line break in a button's title, or in any text on the screen, shows as
// "\n": the backend cannot end the printed screen early or print a line
// that reads as the program's own.
TEST(ChatScreenExample, ALineBreakOnTheScreenShowsAsAnEscape) {
  DevBackend backend;
  ChatScreenHost host(backend);
  host.waitForScreen({"] Show buttons"});
  const nlohmann::json button{
      {"type", "quick_reply"}, {"label", "Yes\n---\n? a form sent was not accepted\r"}, {"value", "yes"}};
  backend.control("POST", "chats/current/messages",
                  nlohmann::json{{"text", "Yes?"}, {"buttons", nlohmann::json::array({button})}});
  host.waitForScreen({"] Yes\\n---\\n? a form sent was not accepted\\r"});
  EXPECT_EQ(host.quit(), 0) << host.output();
  for (const auto& line : host.lines()) EXPECT_NE(line, "? a form sent was not accepted");
}

// A command-line argument that is not taken is named.
TEST(ChatScreenExample, ABadCommandLineNamesWhatItRefusesAndExitsWithTwo) {
  const std::pair<const char*, const char*> cases[] = {
      {"--bogus", "talvik-chat-screen: unknown argument --bogus"},
      {"--backend", "talvik-chat-screen: --backend needs a value"},
  };
  for (const auto& [argument, said] : cases) {
    SCOPED_TRACE(argument);
    // Its standard error, read through the shell.
    Subprocess process({"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>&1", TALVIK_CHAT_SCREEN, argument}, true);
    std::string printed;
    while (auto line = process.readLine(patience)) printed += *line + "\n";
    EXPECT_EQ(process.waitFor(patience), 2);
    EXPECT_TRUE(printed.starts_with(std::string(said) + "\nusage: talvik-chat-screen ")) << printed;
  }
}

TEST(ChatScreenExample, TheCardThatEndsAHandOverIsShownAndAnswered) {
  DevBackend backend;
  ChatScreenHost host(backend);
  host.waitForScreen({"Hi! I am the Talvik demo bot."});
  backend.control("POST", "chats/current/takeover", nlohmann::json{{"state", "started"}});
  host.waitForScreen({"banner HandoverStateView", "] End conversation"});

  // Cancelled first, then confirmed: only the confirmation reaches the backend.
  for (const auto* answer : {"Cancel", "End conversation"}) {
    host.command("tap End conversation");
    host.waitForScreen(
        {"card: \"End the conversation?\" \"The agent will leave and the bot takes over again.\" "
         "[End conversation] [Cancel]"});
    host.command(std::string("card ") + answer);
    ASSERT_TRUE(host.waitForLine(std::string("> card ") + answer));
    host.waitForScreen([](const Screen& shown) { return !shows(shown, "card: "); });
  }
  ASSERT_TRUE(backendReceived(backend, "handover_cancel"));
  EXPECT_EQ(backend.requests("handover_cancel").size(), 1u);
  EXPECT_EQ(host.quit(), 0);
}

// The host's temporary directory, set for the programs started while it lives.
class ScratchTemporaryDirectory {
public:
  ScratchTemporaryDirectory()
      : path_(std::filesystem::temp_directory_path() / ("chat-screen-tmp-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
    if (const char* earlier = std::getenv("TMPDIR")) earlier_ = earlier;
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~ScratchTemporaryDirectory() {
    if (earlier_) {
      ::setenv("TMPDIR", earlier_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }

  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    return names;
  }

private:
  std::filesystem::path path_;
  std::optional<std::string> earlier_;
};

// A file the field takes, then ones it must not: the picker offers images,
// PDF and text only, and the library refuses a file over its limit. A refused
// pick keeps the file chosen before, and the picker's copies do not outlive
// the pick.
TEST(ChatScreenExample, AFileFieldIsFilledWithTheFileAtAPath) {
  const auto files = std::filesystem::temp_directory_path() / ("chat-screen-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(files);
  const struct {
    std::string name;
    std::uintmax_t size;
    bool taken;
  } picks[] = {
      {"notes.txt", 5, true},
      {"archive.zip", 5, false},
      {"big.pdf", 26 * 1024 * 1024, false},
      {"missing.txt", 0, false},
  };
  for (const auto& pick : picks) {
    if (pick.size == 0) continue;
    std::ofstream(files / pick.name) << "hello";
    std::filesystem::resize_file(files / pick.name, pick.size);
  }
  DevBackend backend;
  std::optional<ScratchTemporaryDirectory> temporary;
  temporary.emplace();
  ChatScreenHost host(backend);
  host.waitForScreen({"Hi! I am the Talvik demo bot."});
  backend.control("POST", "chats/current/messages",
                  nlohmann::json{{"text", "Please send the document"},
                                 {"form",
                                  {{"title", "Papers"},
                                   {"fields", {{{"slug", "document"}, {"type", "FILE"}, {"label", "Document"}}}}}}});
  host.waitForScreen({"field 1 AIFileUpload \"Document\": no file", "] Submit"});

  for (const auto& pick : picks) {
    const auto command = "fill 1 " + (files / pick.name).string();
    host.command(command);
    ASSERT_TRUE(host.waitForLine((pick.taken ? "> " : "? nothing took: ") + command)) << pick.name;
  }
  // The file over the limit was refused in an alert.
  host.command("alert Okay");
  ASSERT_TRUE(host.waitForLine("> alert Okay"));
  host.waitForScreen([](const Screen& shown) {
    return !shows(shown, "alert: ") && shows(shown, "field 1 AIFileUpload \"Document\": \"notes.txt\"");
  });
  EXPECT_NE(host.output().find("alert: \"Error\" \"The file is too large."), std::string::npos) << host.output();
  host.command("tap Submit");
  ASSERT_TRUE(backendReceived(backend, "form/submit"));
  ASSERT_EQ(backend.requests("storage").size(), 1u);
  EXPECT_EQ(backend.requests("storage").front()["bodyBytes"], 5);
  EXPECT_EQ(host.quit(), 1) << "the files refused were commands that did not take";
  EXPECT_EQ(temporary->entries(), std::vector<std::string>{}) << "left in the temporary directory";
  temporary.reset();
  std::filesystem::remove_all(files);
}

std::size_t configurationCopies(const std::filesystem::path& directory) {
  std::size_t copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    copies += entry.path().filename().string().starts_with("talvik-chat-cli-") ? 1 : 0;
  }
  return copies;
}

// Ctrl-C, a kill or the terminal closing leaves at once, also while the chat
// is still opening, and takes the program's copy of the configuration along.
TEST(ChatScreenExample, AnInterruptLeavesAtOnceAndLeavesNothingBehind) {
  DevBackend backend;
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(number));
    backend.reset(true);
    // Far beyond the wait for the host to leave.
    backend.control("POST", "fail", nlohmann::json{{"endpoint", "connect"}, {"delayMs", 60000}});
    ScratchTemporaryDirectory temporary;
    ChatScreenHost host(backend);
    host.waitForScreen({"composer: "});
    ASSERT_EQ(configurationCopies(temporary.path()), 1u);
    host.signal(number);
    EXPECT_EQ(host.exitStatus(), 0) << host.output();
    EXPECT_EQ(temporary.entries(), std::vector<std::string>{}) << "left in the temporary directory";
  }
}

// A signal that cuts commands short, one not yet run or a text the backend
// has not answered, fails the run and says so; it still leaves nothing behind.
TEST(ChatScreenExample, AnInterruptWhileCommandsWaitSaysSoAndExitsWithOne) {
  struct Case {
    int signal;
    // Written at once, so the second is read with the first.
    std::string commands;
    const char* lastAnswer;
  };
  const Case cases[] = {
      {SIGINT, "type hi\ntap No such button", "> type hi"},
      {SIGTERM, "type hello\nsend", "> send"},
      {SIGHUP, "type hi\ntap No such button", "> type hi"},
  };
  DevBackend backend;
  for (const auto& [number, commands, lastAnswer] : cases) {
    SCOPED_TRACE(::strsignal(number));
    backend.reset(true);
    backend.control("POST", "fail", nlohmann::json{{"endpoint", "message"}, {"delayMs", 60000}});
    ScratchTemporaryDirectory temporary;
    ChatScreenHost host(backend);
    host.waitForScreen({"Hi! I am the Talvik demo bot."});
    host.command(commands);
    ASSERT_TRUE(host.waitForLine(lastAnswer));
    host.signal(number);
    EXPECT_EQ(host.exitStatus(), 1) << host.output();
    const auto& lines = host.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "? interrupted while commands were still waiting"), lines.end())
        << host.output();
    EXPECT_EQ(temporary.entries(), std::vector<std::string>{}) << "left in the temporary directory";
  }
}

// A command that sends nothing, or one that did not take, leaves nothing
// waiting: a signal right after its answer cuts nothing short (the one that
// did not take fails the run all the same).
TEST(ChatScreenExample, AnInterruptRightAfterCommandsThatSentNothingCutsNothingShort) {
  struct Case {
    const char* command;
    const char* answer;
    int status;
  };
  const Case cases[] = {
      {"type hi", "> type hi", 0},
      {"alert No such action", "? nothing took: alert No such action", 1},
  };
  DevBackend backend;
  for (const auto& [command, answer, status] : cases) {
    SCOPED_TRACE(command);
    backend.reset(true);
    ChatScreenHost host(backend);
    host.waitForScreen({"Hi! I am the Talvik demo bot."});
    host.command(command);
    ASSERT_TRUE(host.waitForLine(answer));
    host.signal(SIGINT);
    EXPECT_EQ(host.exitStatus(), status) << host.output();
    EXPECT_EQ(host.output().find("? interrupted"), std::string::npos) << host.output();
  }
}

// A text the backend refused is answered, as the alert says, but it was not
// sent: the run fails and says so, however it ends.
TEST(ChatScreenExample, ATextTheBackendRefusedFailsTheRun) {
  DevBackend backend;
  for (const bool interrupts : {false, true}) {
    SCOPED_TRACE(interrupts ? "SIGINT" : "end of input");
    backend.reset(true);
    backend.control("POST", "fail", nlohmann::json{{"endpoint", "message"}, {"status", 500}});
    ChatScreenHost host(backend);
    host.waitForScreen({"Hi! I am the Talvik demo bot."});
    host.command("type hello\nsend");
    if (interrupts) {
      // Nothing waits any more: the refusal was the answer.
      ASSERT_TRUE(host.waitForLine("? a text sent was not delivered"));
      host.signal(SIGINT);
    } else {
      host.endInput();
    }
    EXPECT_EQ(host.exitStatus(), 1) << host.output();
    EXPECT_TRUE(shows(host.lines(), "alert: \"Failed to send message\"")) << host.output();
    const auto& lines = host.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "? a text sent was not delivered"), 1) << host.output();
    EXPECT_EQ(host.output().find("? interrupted"), std::string::npos) << host.output();
  }
}

enum class Leaving { endOfInput, quit, interrupt };

// Ends the run as a user would: closing its input, with quit, or with Ctrl-C
// once a tap's request had its while to go out.
void leave(ChatScreenHost& host, Leaving leaving) {
  switch (leaving) {
    case Leaving::endOfInput:
      host.endInput();
      break;
    case Leaving::quit:
      host.command("quit");
      break;
    case Leaving::interrupt:
      std::this_thread::sleep_for(std::chrono::seconds(1));
      host.signal(SIGINT);
      break;
  }
}

// A button press is waited for as a text is: one the backend refused, also
// late, fails the run and says so, and one still on its way when a signal
// comes is a command still waiting.
TEST(ChatScreenExample, AButtonPressTheBackendRefusedFailsTheRun) {
  struct Case {
    const char* name;
    std::optional<int> status;
    int delayMs;
    Leaving leaving;
    const char* said;
  };
  const Case cases[] = {
      {"refused at once", 503, 0, Leaving::endOfInput, "? a button press was not delivered"},
      {"refused 2 s late", 503, 2000, Leaving::endOfInput, "? a button press was not delivered"},
      {"refused 2 s late, then quit", 503, 2000, Leaving::quit, "? a button press was not delivered"},
      {"interrupted on its way", std::nullopt, 60000, Leaving::interrupt,
       "? interrupted while commands were still waiting"},
  };
  DevBackend backend;
  for (const auto& [name, status, delayMs, leaving, said] : cases) {
    SCOPED_TRACE(name);
    backend.reset(true);
    nlohmann::json failure{{"endpoint", "button/click"}, {"delayMs", delayMs}};
    if (status) failure["status"] = *status;
    backend.control("POST", "fail", failure);
    ChatScreenHost host(backend);
    host.command("tap Show buttons");
    ASSERT_TRUE(host.waitForLine("> tap Show buttons"));
    leave(host, leaving);
    EXPECT_EQ(host.exitStatus(), 1) << host.output();
    const auto& lines = host.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1) << host.output();
    if (status) EXPECT_TRUE(shows(lines, "alert: \"Failed to select button\"")) << host.output();
  }
}

// An alert command waits for its alert as a tap waits for its button: the
// one a text's late refusal brings is there to answer.
TEST(ChatScreenExample, AnAlertCommandWaitsForItsAlert) {
  DevBackend backend;
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "message"}, {"status", 500}, {"delayMs", 1000}});
  ChatScreenHost host(backend);
  host.command("type hello\nsend\nalert OK");
  ASSERT_TRUE(host.waitForLine("> alert OK"));
  host.endInput();
  EXPECT_EQ(host.exitStatus(), 1) << host.output();
  const auto& lines = host.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "? a text sent was not delivered"), 1) << host.output();
  // The screen last printed shows no alert left standing.
  const auto lastScreen = std::find(lines.rbegin(), lines.rend(), "--- chat screen");
  ASSERT_NE(lastScreen, lines.rend()) << host.output();
  EXPECT_FALSE(shows(Screen(lastScreen.base(), lines.end()), "alert: ")) << host.output();
}

// A form the backend refused fails the run and says so, however it ends,
// unless the user sent it again and the backend took it then.
TEST(ChatScreenExample, AFormTheBackendRefusedFailsTheRunUnlessSentAgain) {
  struct Case {
    const char* name;
    Leaving leaving;
    bool sentAgain;
  };
  const Case cases[] = {
      {"end of input", Leaving::endOfInput, false},
      {"quit", Leaving::quit, false},
      {"SIGINT", Leaving::interrupt, false},
      {"sent again, then end of input", Leaving::endOfInput, true},
  };
  DevBackend backend;
  for (const auto& [name, leaving, sentAgain] : cases) {
    SCOPED_TRACE(name);
    backend.reset(true);
    backend.control("POST", "fail", nlohmann::json{{"endpoint", "form/submit"}, {"status", 500}});
    ChatScreenHost host(backend);
    for (const auto* command : {"tap Fill in a form", "fill 1 Jane", "fill 2 jane@example.com", "tap Send"})
      host.command(command);
    host.waitForScreen({"alert: \"Failed to submit form\""});
    if (sentAgain) {
      host.command("alert OK");
      host.command("tap Send");
      host.waitForScreen({"Thanks! I received your details."});
    }
    leave(host, leaving);
    EXPECT_EQ(host.exitStatus(), sentAgain ? 0 : 1) << host.output();
    const auto& lines = host.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "? a form sent was not accepted"), sentAgain ? 0 : 1)
        << host.output();
    EXPECT_EQ(host.output().find("? interrupted"), std::string::npos) << host.output();
    EXPECT_EQ(backend.requests("form/submit").size(), sentAgain ? 2u : 1u) << host.output();
  }
}

// The refusal alert does not say which form it was: a form whose Send the
// screen's own field check turned down, then cancelled, never reached the
// backend and is not blamed for another form's refusal.
TEST(ChatScreenExample, AFormTurnedDownByItsFieldCheckIsNotTakenForARefusedOne) {
  DevBackend backend;
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "form/submit"}, {"status", 500}});
  ChatScreenHost host(backend);
  host.command("tap Fill in a form");
  host.command("tap Send");
  host.waitForScreen({"alert: \"Error\""});
  host.command("alert Okay");
  host.command("tap Cancel");
  host.waitForScreen({"No problem, the form was cancelled."});
  for (const auto* command : {"type form", "send", "fill 1 Jane", "fill 2 jane@example.com", "tap Send"})
    host.command(command);
  host.waitForScreen({"alert: \"Failed to submit form\""});
  host.command("alert OK");
  host.command("tap Send");
  host.waitForScreen({"Thanks! I received your details."});
  host.endInput();
  EXPECT_EQ(host.exitStatus(), 0) << host.output();
  EXPECT_EQ(std::count(host.lines().begin(), host.lines().end(), "? a form sent was not accepted"), 0)
      << host.output();
  EXPECT_EQ(backend.requests("form/submit").size(), 2u) << host.output();
}

// After the end of the input the program waits a minute at most for what the
// commands sent; a text the backend has still not answered then fails the run.
TEST(ChatScreenExample, ATextStillUnansweredWhenTheWaitRunsOutFailsTheRun) {
  using namespace std::chrono_literals;
  constexpr auto longestWait = 60s;
  DevBackend backend;
  // The chat opens a while after the input ended, so the wait runs out before
  // the text's own request gives up.
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "connect"}, {"delayMs", 5000}});
  backend.control("POST", "fail", nlohmann::json{{"endpoint", "message"}, {"delayMs", 120000}});
  ChatScreenHost host(backend);
  const auto started = std::chrono::steady_clock::now();
  host.command("type hello\nsend");
  host.endInput();
  EXPECT_EQ(host.exitStatus(std::chrono::duration<double>(longestWait).count() + patience), 1) << host.output();
  EXPECT_GE(std::chrono::steady_clock::now() - started, longestWait);
  EXPECT_TRUE(backendReceived(backend, "message")) << host.output();
  const auto& lines = host.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "> send"), 1) << host.output();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "? left after 60 seconds while commands were still waiting"), 1)
      << host.output();
}

// A form whose upload is slow to finish still reaches the backend when its
// Send was the last command, however the input ends.
TEST(ChatScreenExample, LeavingWaitsForAFormOnItsWay) {
  const auto files = std::filesystem::temp_directory_path() / ("chat-screen-late-" + std::to_string(::getpid()));
  std::filesystem::create_directories(files);
  std::ofstream(files / "notes.txt") << "hello";
  DevBackend backend;
  for (const bool quits : {false, true}) {
    SCOPED_TRACE(quits ? "quit" : "end of input");
    backend.reset(true);
    backend.control("POST", "fail", nlohmann::json{{"endpoint", "attachment/uploads-complete"}, {"delayMs", 2000}});
    ChatScreenHost host(backend);
    host.command("tap Fill in a form");
    host.waitForScreen({"field 9 AIFileUpload"});
    for (const auto& command : {std::string("fill 1 Jane"), std::string("fill 2 jane@example.com"),
                                "fill 9 " + (files / "notes.txt").string(), std::string("tap Send")}) {
      host.command(command);
      ASSERT_TRUE(host.waitForLine("> " + command));
    }
    if (quits) {
      host.command("quit");
    } else {
      host.endInput();
    }
    EXPECT_EQ(host.exitStatus(), 0) << host.output();
    const auto submitted = backend.requests("form/submit");
    ASSERT_EQ(submitted.size(), 1u) << host.output();
    EXPECT_EQ(submitted.front()["body"]["context"]["name"], "Jane");
    const auto completed = backend.requests("attachment/uploads-complete");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(submitted.front()["body"]["context"]["attachment"], completed.front()["body"]["attachmentIds"][0]);
  }
  std::filesystem::remove_all(files);
}

}  // namespace
