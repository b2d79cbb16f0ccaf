// A host that shows the library's own chat screen and prints it, as the
// toolkit's inspection interface sees it, every time it changes. Lines on
// standard input drive the screen as a user would (`--help` lists the
// commands). With the dev backend running (node tools/dev-backend/server.js --port 8080):
//
//   talvik-chat-screen [--backend URL] [--bot-key KEY] [--verbose]
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <deque>
#include <functional>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LineEditor.hpp"
#include "Options.hpp"
#include "SliderRange.hpp"
#include "ScreenReading.hpp"
#include "TerminalInput.hpp"
#include "TerminalOutput.hpp"
#include "UserHands.hpp"
#include "platform/foundation/VisibleText.hpp"
#include "Talvik/client/ChatPresenter.hpp"
#include "Talvik/client/OutgoingQueue.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/ui/forms/AICheckBox.hpp"
#include "Talvik/ui/forms/AIDropdown.hpp"
#include "Talvik/ui/forms/FormCell.hpp"
#include "Talvik/ui/forms/AIFileUpload.hpp"
#include "Talvik/ui/forms/AIInput.hpp"
#include "Talvik/ui/forms/AIRadioButton.hpp"
#include "Talvik/ui/forms/AISelector.hpp"
#include "Talvik/ui/forms/AISlider.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/foundation/Utf8.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/DisplayLink.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/pickers/DocumentPickerViewController.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/app/Window.hpp"

namespace {

using chatscreen::ScreenReading;

const char* const usage = "usage: talvik-chat-screen [--backend URL] [--bot-key KEY] [--verbose] [--help]\n";

const char* const commands =
    "Shows the library's chat screen and prints it whenever it changes, each of its texts, titles\n"
    "and names on one line: control characters and bidirectional overrides show as escapes (\\x1b,\n"
    "\\u009b, \\u202e), a line break as \\n or \\r. Each line on standard input is a command:\n"
    "  type TEXT       types TEXT into the composer: UTF-8 text without NUL characters\n"
    "  send            taps the composer's send button once it is enabled again after the last\n"
    "                  send; taken once the text has left the composer\n"
    "  tap N | TITLE   taps button N of the screen last printed, or the one titled TITLE;\n"
    "                  waits up to 5 seconds for it to be shown\n"
    "  fill N VALUE    fills form field N, waiting up to 5 seconds for it to be shown: its text,\n"
    "                  the option to choose, the boxes to tick (A | B, none when empty), the\n"
    "                  slider's number (from one end of it to the other) or the path of the file\n"
    "                  to pick (taken once the field shows it; an alert says why not)\n"
    "  alert TITLE     taps the action TITLE of an alert, waiting up to 5 seconds for it to be shown\n"
    "  card TITLE      taps the button TITLE of the confirmation card on screen\n"
    "  quit            runs no command after it and leaves once the commands before it have run\n"
    "                  and the backend has answered the texts, button presses and forms they\n"
    "                  sent; so does the end of the input. After 60 seconds it leaves all the\n"
    "                  same, says so and exits with 1\n"
    "Commands wait until the chat screen is shown and its chat has opened (or failed to). A blank\n"
    "line is no command and is skipped.\n"
    "Each is answered \"> COMMAND\" when it took, \"? nothing took: COMMAND\" when not (a line after\n"
    "quit too); a refused slider's number is followed by what the slider takes, in brackets. A\n"
    "text sent that the backend did not take is told \"? a text sent was not delivered\", a button\n"
    "press it did not take \"? a button press was not delivered\", and a form sent that the\n"
    "backend refused, and did not take when sent again, \"? a form sent was not accepted\" as the\n"
    "program leaves. A command that did not take, or any of these, fails the run: the program\n"
    "then exits with 1, however it leaves.\n"
    "Ctrl-C, SIGTERM and SIGHUP leave at once, and the commands not yet run do not take; when\n"
    "commands were still waiting (not yet run or not yet answered) it says so and exits with 1.\n";

std::optional<int> number(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Item N of a numbered list, counted from 1.
template <class T>
const T* numbered(const std::vector<T>& items, const std::string& text) {
  auto index = number(text);
  if (!index || *index < 1 || static_cast<std::size_t>(*index) > items.size()) return nullptr;
  return &items[static_cast<std::size_t>(*index - 1)];
}

std::shared_ptr<ui::Button> buttonNamed(const ScreenReading& reading, const std::string& text) {
  if (auto shown = numbered(reading.buttons, text)) return shown->button;
  for (const auto& shown : reading.buttons) {
    if (shown.title == text) return shown.button;
  }
  return nullptr;
}

using Clock = std::chrono::steady_clock;

// Whether a command took and, when it did not, why, if the program knows.
struct Result {
  Result(bool took) : taken(took) {}  // NOLINT: implicit, a plain yes or no
  static Result refused(std::string why) {
    Result result(false);
    result.why = std::move(why);
    return result;
  }
  bool taken;
  std::string why;
};
// What came of a command, or nothing while that is not known yet.
using Outcome = std::optional<Result>;
// Asked on the screen until it knows what came of its command.
using Attempt = std::function<Outcome(talvik::ChatViewController&)>;

// A command waits this long at most for what it acts on (a button the next
// message brings) or to learn what came of it.
constexpr std::chrono::seconds longestCommandWait{5};
// The library answers a pick on the main loop's next turns; a frame later it has.
constexpr std::chrono::milliseconds pickSettling{150};

bool isNewAlert(const std::shared_ptr<ui::AlertController>& alert,
                const std::vector<std::shared_ptr<ui::AlertController>>& before) {
  return std::find(before.begin(), before.end(), alert) == before.end();
}

// The user picks the file at `path` in the document picker. The box offers the
// picker through a sheet only when photos may be taken too, so the picker is
// opened straight away. The file took when the box shows it; the library says
// in an alert why it refuses one (too large, unreadable), and the picker
// offers no file of a type the field does not take.
Attempt pickFile(const std::shared_ptr<talvik::AIFileUpload>& upload, const std::string& path) {
  std::error_code error;
  auto from = ui::Application::shared().topMostViewController();
  if (!from || !std::filesystem::is_regular_file(path, error)) return [](auto&) { return Outcome(false); };
  const auto alertsBefore = ui::Inspector::alertsOnScreen();
  upload->openDocumentPicker(from);
  auto picker = std::dynamic_pointer_cast<ui::DocumentPickerViewController>(from->presentedViewController());
  if (!picker) return [](auto&) { return Outcome(false); };
  const bool handed = !picker->simulatePick({path}).empty();
  picker->dismiss(false);
  const auto pickedAt = Clock::now();
  const std::weak_ptr<talvik::AIFileUpload> weakUpload = upload;
  const auto name = std::filesystem::path(path).filename().string();
  return [handed, pickedAt, weakUpload, name, alertsBefore](auto&) -> Outcome {
    if (!handed) return false;
    if (Clock::now() - pickedAt < pickSettling) return std::nullopt;
    const auto alerts = ui::Inspector::alertsOnScreen();
    if (std::any_of(alerts.begin(), alerts.end(), [&](const auto& alert) { return isNewAlert(alert, alertsBefore); }))
      return false;
    auto shown = weakUpload.lock();
    if (!shown) return false;
    if (shown->selectedFileName == name) return true;
    return std::nullopt;
  };
}

// Splits "a | b | c" into its parts; an empty text has none.
std::vector<std::string> parts(const std::string& text) {
  std::vector<std::string> split;
  if (text.empty()) return split;
  for (std::size_t from = 0;;) {
    const auto bar = text.find(" | ", from);
    split.push_back(text.substr(from, bar - from));
    if (bar == std::string::npos) return split;
    from = bar + 3;
  }
}

// The row of option `text` in a radio or check-box field.
std::shared_ptr<ui::View> optionRow(const std::vector<std::shared_ptr<ui::View>>& rows, const std::string& text) {
  for (const auto& row : rows) {
    if (row->accessibilityIdentifier() == text) return row;
  }
  return nullptr;
}

// Ticks exactly the options named "a | b" and no others, tapping only those that change.
bool tickExactly(talvik::AICheckBox& boxes, const std::string& value) {
  const auto wanted = parts(value);
  for (const auto& option : wanted) {
    if (!optionRow(boxes.optionViews(), option)) return false;
  }
  for (const auto& row : boxes.optionViews()) {
    const auto option = row->accessibilityIdentifier().value_or("");
    const bool ticked = boxes.selectedOptions().contains(option);
    const bool wantTicked = std::find(wanted.begin(), wanted.end(), option) != wanted.end();
    if (ticked != wantTicked && !chatscreen::tap(*row)) return false;
  }
  return true;
}

// A slider's thumb goes only where the slider shows a whole number.
Result dragSlider(talvik::AISlider& slider, const std::string& value) {
  auto& control = *slider.slider;
  const auto step = slider.input() ? talvik::AISlider::usableStep(slider.input()->step) : std::nullopt;
  const chatcli::SliderRange range(std::llround(control.minimumValue()), std::llround(control.maximumValue()),
                                   step ? std::optional<double>(*step) : std::nullopt);
  const auto number = range.reached(value);
  if (!number) return Result::refused("it takes " + range.words());
  return chatscreen::drag(control, static_cast<float>(range.stopFor(*number)));
}

// Fills a form field as a user would: types over its text, picks the option
// in its picker, drags its slider, taps its option or ticks its boxes.
Result fill(ui::View& field, const std::string& value) {
  if (auto* input = dynamic_cast<talvik::AIInput*>(&field)) {
    ui::View& editor = input->isMultiline() ? static_cast<ui::View&>(*input->textView) : *input->textfield;
    return chatscreen::retype(editor, value);
  }
  if (auto* dropdown = dynamic_cast<talvik::AIDropdown*>(&field)) {
    const auto& values = dropdown->values;
    auto chosen = std::find(values.begin(), values.end(), value);
    if (chosen == values.end() || !chatscreen::tap(*dropdown)) return false;
    auto selector = talvik::AISelector::current();
    return selector && selector->pickerView->spinTo(static_cast<int>(chosen - values.begin())) &&
           chatscreen::tap(*selector->saveButton);
  }
  if (auto* slider = dynamic_cast<talvik::AISlider*>(&field)) return dragSlider(*slider, value);
  if (auto* radio = dynamic_cast<talvik::AIRadioButton*>(&field)) {
    auto row = optionRow(radio->optionViews(), value);
    return row && chatscreen::tap(*row);
  }
  if (auto* boxes = dynamic_cast<talvik::AICheckBox*>(&field)) return tickExactly(*boxes, value);
  return false;
}

Attempt fill(const std::shared_ptr<ui::View>& field, const std::string& value) {
  if (auto upload = std::dynamic_pointer_cast<talvik::AIFileUpload>(field)) return pickFile(upload, value);
  const Outcome took = fill(*field, value);
  return [took](auto&) { return took; };
}

// Runs one typed command on the chat screen: whether it took.
Result run(talvik::ChatViewController& screen, const std::string& command, const std::string& argument) {
  auto reading = ScreenReading::of(screen);
  if (command == "type") {
    // What is typed goes to the backend as text, which holds neither.
    if (argument.find('\0') != std::string::npos || !platform::isValidUtf8(argument))
      return Result::refused("it takes UTF-8 text without NUL characters");
    return chatscreen::type(*screen.composer(), argument);
  }
  if (command == "card") {
    for (const auto& shown : reading.cardButtons) {
      if (shown.title == argument) return chatscreen::tap(*shown.button);
    }
  }
  return false;
}

// Fills field `fieldNumber` once the screen shows it: the form that brings it
// may still be on its way.
Attempt fillWhenShown(const std::string& fieldNumber, const std::string& value) {
  if (auto index = number(fieldNumber); !index || *index < 1) return [](auto&) { return Outcome(false); };
  Attempt filling;
  return [fieldNumber, value, filling](talvik::ChatViewController& shown) mutable -> Outcome {
    if (!filling) {
      const auto reading = ScreenReading::of(shown);
      auto field = numbered(reading.fields, fieldNumber);
      if (!field) return std::nullopt;
      filling = fill(*field, value);
    }
    return filling(shown);
  };
}

// Taps send, once the button is back from its rest after the last send. The
// screen reads the composer a moment after the tap: the text has left it once
// the screen has handed it on. A text of blanks stays there, and goes nowhere.
Attempt sendComposedText() {
  bool tapped = false;
  return [tapped](talvik::ChatViewController& shown) mutable -> Outcome {
    auto& send = *shown.submitButton();
    if (!tapped) {
      if (!send.isHidden() && !send.isEnabled()) return std::nullopt;
      tapped = chatscreen::tap(send);
      return tapped ? std::nullopt : Outcome(false);
    }
    if (shown.composer()->text().empty()) return true;
    // Read and kept: the button rests all the same.
    if (!send.isEnabled()) return false;
    return std::nullopt;
  };
}

void noteFormSent(const std::shared_ptr<talvik::FormDTO>& form);
void awaitWhatTheTapSent(talvik::ChatViewController& screen);

// The form row whose Send button `button` is, among the rows on the screen.
std::shared_ptr<talvik::FormCell> formRowSentBy(talvik::ChatViewController& screen, const ui::Button& button) {
  for (const auto& cell : screen.tableView()->visibleCells()) {
    auto row = std::dynamic_pointer_cast<talvik::FormCell>(cell);
    if (row && row->form && row->buttonSubmit.get() == &button) return row;
  }
  return nullptr;
}

// The command's attempt: a tap waits for its button and a fill for its field,
// which the next message may bring; a send for the screen to take the text; a
// file pick for the library's answer.
Attempt attempt(talvik::ChatViewController& screen, const std::string& command, const std::string& argument) {
  if (command == "send") return sendComposedText();
  if (command == "tap") {
    return [argument](talvik::ChatViewController& shown) -> Outcome {
      auto button = buttonNamed(ScreenReading::of(shown), argument);
      if (!button) return std::nullopt;
      auto formRow = formRowSentBy(shown, *button);
      const auto form = formRow ? formRow->form : nullptr;
      if (!chatscreen::tap(*button)) return false;
      // A form its own field check turned down was not sent.
      if (form && formRow->errorMessages.empty()) noteFormSent(form);
      awaitWhatTheTapSent(shown);
      return true;
    };
  }
  if (command == "alert") {
    // The alert may come a moment later, as a refusal's does.
    return [argument](auto&) -> Outcome {
      if (chatscreen::tapAlertAction(argument)) return true;
      return std::nullopt;
    };
  }
  if (command == "fill") {
    const auto blank = argument.find(' ');
    return fillWhenShown(argument.substr(0, blank), blank == std::string::npos ? "" : argument.substr(blank + 1));
  }
  const Outcome took = run(screen, command, argument);
  return [took](auto&) { return took; };
}

// After quit or the end of the input the program waits this long at most for
// the screen and for what the commands sent.
constexpr std::chrono::seconds longestWaitAfterInput{60};
// A tap's request reports nothing when it has arrived; it gets this long.
constexpr std::chrono::milliseconds requestGrace{500};

// Commands in the order they came, each run once the chat screen is ready.
// Main queue only.
struct PendingCommands {
  // The front command's attempt, once it has begun.
  struct Trying {
    Attempt attempt;
    Clock::time_point since;
  };
  std::deque<std::string> waiting;
  std::optional<Trying> front;
  // Since when no more commands come: the input ended, or quit was reached.
  std::optional<Clock::time_point> commandsEnded;
  // Quit was reached: the lines after it are not run.
  bool quitting = false;
  // When the last command that may have started a request took.
  Clock::time_point lastRequest;
  // Texts the send button took.
  std::size_t textsSent = 0;
  // Taps whose requests (a button's press among them) the backend has not all answered yet.
  std::size_t tapsOnTheirWay = 0;
  // The chat has first opened, or will not open.
  bool chatSettled = false;
  // A signal ended the run while commands still waited: the run failed.
  bool cutShort = false;
  // A command did not take: the run failed.
  bool commandRefused = false;
  // The alerts that said a text was not delivered, each counted once.
  std::vector<std::weak_ptr<ui::AlertController>> failedSends;
  // The alerts that said a button press was not delivered.
  std::vector<std::weak_ptr<ui::AlertController>> refusedPresses;
  // The forms whose Send a command tapped, and those among them not yet
  // taken when the backend refused a form: the alert does not say which.
  std::vector<std::shared_ptr<talvik::FormDTO>> formsSent;
  std::vector<std::shared_ptr<talvik::FormDTO>> formsRefused;
  std::vector<std::weak_ptr<ui::AlertController>> formRefusals;
};

PendingCommands& pendingCommands() {
  static PendingCommands queued;
  return queued;
}

void answer(const std::string& line, const Result& result) {
  if (!result.taken) pendingCommands().commandRefused = true;
  std::cout << (result.taken ? "> " : "? nothing took: ") << platform::visibleLine(line)
            << (result.why.empty() ? "" : " (" + platform::visibleLine(result.why) + ")") << std::endl;
}

void leave() {
  pendingCommands().front.reset();
  for (const auto& line : std::exchange(pendingCommands().waiting, {})) answer(line, false);
  platform::dispatch::MainLoop::shared().stop();
}

std::string commandOf(const std::string& line) { return line.substr(0, line.find(' ')); }

// Typing stays in the composer; a sent text is waited for until the backend
// has answered it. Every other command may reach the backend unseen.
bool mayStartRequest(const std::string& command) { return command != "type" && command != "send"; }

// The chat screen, once the chat behind it has first opened or will not open:
// a text sent while it still loads would fail. Later states (an ended chat, a
// realtime reconnect) leave the screen there to run commands on.
std::shared_ptr<talvik::ChatViewController> readyScreen() {
  using talvik::ChatConnectionState;
  auto& settled = pendingCommands().chatSettled;
  const auto state = talvik::TalvikChatClient::connectionState();
  settled = settled || state == ChatConnectionState::connected || state == ChatConnectionState::failed ||
            state == ChatConnectionState::conversationEnded;
  return settled ? chatscreen::shownChatScreen() : nullptr;
}

// Runs the command and answers it; false while there is no screen to run it
// on or it has not come to anything yet.
bool runOnScreen(const std::string& line) {
  const auto command = commandOf(line);
  const auto argument = command.size() < line.size() ? line.substr(command.size() + 1) : "";
  auto screen = readyScreen();
  if (!screen) return false;
  auto& queued = pendingCommands();
  if (!queued.front) queued.front = {attempt(*screen, command, argument), Clock::now()};
  const auto outcome = queued.front->attempt(*screen);
  if (!outcome && Clock::now() - queued.front->since < longestCommandWait) return false;
  queued.front.reset();
  const auto result = outcome.value_or(false);
  if (result.taken && command == "send") ++queued.textsSent;
  if (result.taken && mayStartRequest(command)) queued.lastRequest = Clock::now();
  answer(line, result);
  return true;
}

template <class T>
void addOnce(std::vector<std::shared_ptr<T>>& items, const std::shared_ptr<T>& item) {
  if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
}

void noteFormSent(const std::shared_ptr<talvik::FormDTO>& form) { addOnce(pendingCommands().formsSent, form); }

// What the user sends leaves in one line, each once the one before it was
// answered; a refused button press has put up its alert by then. A mark put
// in line behind what a tap sent comes up once all of it was answered.
void awaitWhatTheTapSent(talvik::ChatViewController& screen) {
  auto presenter = screen.presenter();
  if (!presenter) return;
  ++pendingCommands().tapsOnTheirWay;
  auto answered = [] { --pendingCommands().tapsOnTheirWay; };
  presenter->outgoingQueue()->enqueue({.chatGeneration = std::nullopt,
                                       .send =
                                           [answered](const talvik::OutgoingQueue::Finished& finished) {
                                             answered();
                                             finished();
                                           },
                                       .dropped = answered});
}

bool accepted(const talvik::FormDTO& form) { return form.state.value() == talvik::FormSate::submitted; }

// How many alerts titled `title` are on screen that `noted` did not hold yet; notes them.
std::size_t noteNewAlerts(const std::string& title, std::vector<std::weak_ptr<ui::AlertController>>& noted) {
  std::size_t added = 0;
  for (const auto& alert : ui::Inspector::alertsOnScreen()) {
    if (alert->title() != title) continue;
    if (std::any_of(noted.begin(), noted.end(), [&](const auto& seen) { return seen.lock() == alert; })) continue;
    noted.push_back(alert);
    ++added;
  }
  return added;
}

// A text that was not delivered, or a form the backend refused, says so in an
// alert of its own; it is noted before a command could tap it away. A text
// that was not delivered fails the run at once; a refused form only when it
// is still not taken as the program leaves, as the user may send it again.
void noteFailures() {
  auto& queued = pendingCommands();
  for (auto count = noteNewAlerts("Failed to send message", queued.failedSends); count > 0; --count)
    std::cout << "? a text sent was not delivered" << std::endl;
  for (auto count = noteNewAlerts("Failed to select button", queued.refusedPresses); count > 0; --count)
    std::cout << "? a button press was not delivered" << std::endl;
  if (noteNewAlerts("Failed to submit form", queued.formRefusals) == 0) return;
  for (const auto& form : queued.formsSent) {
    if (!accepted(*form)) addOnce(queued.formsRefused, form);
  }
}

// Says so of each refused form the backend never took afterwards; true when there was one.
bool reportFormsNotAccepted() {
  const auto& refused = pendingCommands().formsRefused;
  const auto notAccepted =
      std::count_if(refused.begin(), refused.end(), [](const auto& form) { return !accepted(*form); });
  for (auto count = notAccepted; count > 0; --count) std::cout << "? a form sent was not accepted" << std::endl;
  return notAccepted > 0;
}

// Each sent text was answered: it keeps the id it was made with until the
// backend has taken it, or it failed.
bool textsDelivered() {
  const auto messages = talvik::Session::shared()->messages();
  const auto delivered = std::count_if(messages.begin(), messages.end(), [](const auto& message) {
    return message && message->isFromUser && message->id() != message->persistentLocalId;
  });
  const auto& queued = pendingCommands();
  return static_cast<std::size_t>(delivered) + queued.failedSends.size() >= queued.textsSent;
}

// From the turn after its Send was tapped until the backend has taken the
// form (it is then submitted) or refused it, the screen keeps the form's
// buttons disabled.
bool formOnItsWay() {
  auto screen = chatscreen::shownChatScreen();
  if (!screen) return false;
  for (const auto& cell : screen->tableView()->visibleCells()) {
    auto* row = dynamic_cast<talvik::FormCell*>(cell.get());
    if (row && row->form && row->form->state.value() == talvik::FormSate::active && !row->buttonSubmit->isEnabled())
      return true;
  }
  return false;
}

// Every command has run and the backend has answered what they sent.
bool commandsDone() {
  const auto& queued = pendingCommands();
  return queued.waiting.empty() && Clock::now() - queued.lastRequest >= requestGrace && textsDelivered() &&
         queued.tapsOnTheirWay == 0 && !formOnItsWay();
}

// Leaves with commands still waiting, which fails the run, and says why it left.
void leaveCutShort(const std::string& why) {
  leave();
  if (std::exchange(pendingCommands().cutShort, true)) return;
  std::cout << "? " << why << " while commands were still waiting" << std::endl;
}

void leaveOnceDone() {
  if (commandsDone()) return leave();
  if (Clock::now() - *pendingCommands().commandsEnded >= longestWaitAfterInput) {
    leaveCutShort("left after " + std::to_string(longestWaitAfterInput.count()) + " seconds");
  }
}

// Ctrl-C, SIGTERM or SIGHUP: leaves at once, and says so when that cut
// commands short.
void interrupt() {
  noteFailures();
  if (pendingCommands().cutShort || commandsDone()) return leave();
  leaveCutShort("interrupted");
}

// Quit ends the commands as the end of the input does: what came after it is
// not run.
void quit() {
  auto& queued = pendingCommands();
  answer(queued.waiting.front(), true);
  queued.waiting.pop_front();
  for (const auto& line : std::exchange(queued.waiting, {})) answer(line, false);
  queued.quitting = true;
  if (!queued.commandsEnded) queued.commandsEnded = Clock::now();
}

// Called for every new line and on every frame.
void runWaitingCommands() {
  noteFailures();
  auto& queued = pendingCommands();
  while (!queued.waiting.empty()) {
    if (commandOf(queued.waiting.front()) == "quit") {
      quit();
      break;
    }
    if (!runOnScreen(queued.waiting.front())) break;
    queued.waiting.pop_front();
  }
  if (queued.commandsEnded) leaveOnceDone();
}

void handleLine(const std::string& line) {
  if (chatcli::isBlankLine(line)) return;
  if (pendingCommands().quitting) return answer(line, false);
  pendingCommands().waiting.push_back(line);
  runWaitingCommands();
}

void handleEndOfInput() {
  auto& queued = pendingCommands();
  if (!queued.commandsEnded) queued.commandsEnded = Clock::now();
  runWaitingCommands();
}

void print(const ScreenReading& reading) {
  std::cout << "--- chat screen\n";
  // Each line stays one: a line break in a title or text shows as "\n".
  for (const auto& line : reading.lines) std::cout << platform::visibleLine(line) << '\n';
  std::cout << "---" << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::vector<std::string> backendArguments{"--anonymous"};
  bool verbose = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--verbose") {
      verbose = true;
    } else if (arguments[i] == "--help") {
      std::cout << usage << commands;
      return 0;
    } else if ((arguments[i] == "--backend" || arguments[i] == "--bot-key") && i + 1 < arguments.size()) {
      backendArguments.insert(backendArguments.end(), {arguments[i], arguments[i + 1]});
      ++i;
    } else {
      const bool takesValue = arguments[i] == "--backend" || arguments[i] == "--bot-key";
      std::cerr << "talvik-chat-screen: "
                << (takesValue ? arguments[i] + " needs a value" : "unknown argument " + arguments[i]) << "\n"
                << usage;
      return 2;
    }
  }
  auto parsed = chatcli::parseOptions(backendArguments);
  if (auto* error = std::get_if<chatcli::UsageError>(&parsed)) {
    std::cerr << "talvik-chat-screen: " << error->message << "\n" << usage;
    return 2;
  }
  const auto options = std::get<chatcli::Options>(parsed);

  std::signal(SIGPIPE, SIG_IGN);
  auto& loop = platform::dispatch::MainLoop::shared();
  loop.bindToCurrentThread();
  // Standard output is this program's: the library's lines go to standard error.
  chatcli::routeLibraryOutput(verbose);
  std::unique_ptr<chatcli::BackendOverride> backend;
  try {
    if (options.overridesBackend()) backend = std::make_unique<chatcli::BackendOverride>(options);
  } catch (const std::exception& error) {
    std::cerr << "talvik-chat-screen: " << error.what() << "\n";
    return 1;
  }
  // Standard input is read, and the interrupt signals taken, as the terminal
  // host does; an interrupt leaves at once, through the end of main, so the
  // configuration's copy goes too. The line editor draws no prompt here.
  chatcli::TerminalOutput noPrompt(std::cout, false);
  chatcli::LineEditor lines(noPrompt, {handleLine, handleEndOfInput});
  chatcli::TerminalInput input(
      {[&lines](const std::string& bytes) { lines.feed(bytes); }, [&lines] { lines.finish(); }, interrupt}, false);

  // The library presents its chat from the key window's root controller.
  auto window = ui::Window::make();
  window->setRootViewController(ui::ViewController::make());
  window->makeKeyAndVisible();

  talvik::TalvikChatClient::start(options.botKey);
  if (!talvik::TalvikChatClient::shared()) {
    std::cerr << "talvik-chat-screen: the client did not start\n";
    return 1;
  }
  talvik::TalvikChatClient::displayChat();

  // Reads the screen ten times a second, as a renderer would, and prints it when it changed.
  std::vector<std::string> shown;
  auto refresh = ui::DisplayLink::make([&shown](ui::DisplayLink&) {
    runWaitingCommands();
    auto screen = chatscreen::shownChatScreen();
    if (!screen) return;
    auto reading = ScreenReading::of(*screen);
    if (reading.lines == shown) return;
    shown = reading.lines;
    print(reading);
  });
  refresh->setPreferredFramesPerSecond(10);
  refresh->add();

  loop.run();
  const bool formsNotAccepted = reportFormsNotAccepted();
  const auto& queued = pendingCommands();
  return queued.cutShort || queued.commandRefused || !queued.failedSends.empty() || !queued.refusedPresses.empty() ||
                 formsNotAccepted
             ? 1
             : 0;
}
