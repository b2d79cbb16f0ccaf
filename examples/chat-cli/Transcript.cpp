#include "Transcript.hpp"

#include <ctime>
#include <sstream>

#include "Talvik/client/Session.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "platform/coding/RawValues.hpp"

namespace chatcli {

namespace {

using talvik::ButtonType;
using talvik::ChatMessage;
using talvik::ChatMessageSender;

// A line break may also come as CR LF: its CR is no part of the line, and
// would show as an escape.
bool nextLine(std::istream& text, std::string& line) {
  if (!std::getline(text, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::string clockTime(talvik::Date date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

std::string senderName(const ChatMessage& message) {
  switch (message.sender) {
    case ChatMessageSender::user: return "You";
    case ChatMessageSender::system: return "System";
    case ChatMessageSender::agent: return message.name().value_or("Agent");
    case ChatMessageSender::bot:
      if (auto bot = talvik::Session::bot().value(); bot && !bot->name.empty()) return bot->name;
      return message.name().value_or("Bot");
    default:
      if (message.isFromUser) return "You";
      return message.name().value_or(std::string(platform::coding::rawValue(message.sender)));
  }
}

bool chatInEnglish() {
  const auto code = talvik::Session::languageCode().value_or("en");
  return code.empty() || code.starts_with("en");
}

// A note in words would mix English into a label in the chat's language, and
// that label already says what the button is for.
std::string wordNote(const char* note) { return chatInEnglish() ? note : ""; }

// What pressing the button does besides answering the bot, when that is not obvious.
std::string buttonNote(const talvik::ChatButton& button) {
  const auto value = button.value.value_or("");
  switch (button.type) {
    case ButtonType::link: return " (link " + value + ")";
    case ButtonType::email: return " (e-mail " + value + ")";
    case ButtonType::phone: return " (phone " + value + ")";
    case ButtonType::takeoverRequest: return wordNote(" (hand-over)");
    case ButtonType::uploadAttachment: return wordNote(" (upload a file)");
    default: return "";
  }
}

std::string imageName(const talvik::ChatImage& image) {
  if (image.title && !image.title->empty()) return *image.title;
  if (image.altText && !image.altText->empty()) return *image.altText;
  return image.imageURL.lastPathComponent();
}

std::string formLine(const talvik::FormDTO& form) {
  std::string line = "form";
  if (form.texts.title) line += " \"" + *form.texts.title + "\"";
  line += ":";
  const char* separator = " ";
  for (const auto& field : form.fields) {
    line += separator + field.texts.label + (field.required ? "*" : "");
    separator = ", ";
  }
  if (form.state.value() != talvik::FormSate::active) {
    line += " (" + std::string(platform::coding::rawValue(form.state.value())) + ")";
  } else {
    line += " (/form fills it in)";
  }
  return line;
}

}  // namespace

Transcript::Transcript(TerminalOutput& output) : output_(output) {}

bool Transcript::show(const talvik::MessageList& list) {
  // An emptied list is a chat that ended or the next one starting: that one
  // may count its ids from the start again, and the old buttons press nothing in it.
  if (list.empty()) {
    shown_.clear();
    for (auto& numbered : buttons_) numbered.messageId.clear();
  }
  // Whatever this list shares with the last one was looked at then: only the
  // messages between the shared ends are new, so a long chat costs no more.
  auto change = talvik::MessageList::difference(seen_, list);
  seen_ = list;
  bool fromUser = false;
  for (auto index = change.prefix; index + change.suffix < list.size(); ++index) {
    const auto& message = list[index];
    if (!message || wasShown(*message)) continue;
    print(*message);
    fromUser = fromUser || message->isFromUser || message->sender == ChatMessageSender::user;
  }
  return fromUser;
}

bool Transcript::wasShown(const ChatMessage& message) const {
  return shown_.contains(message.id()) || shown_.contains(message.persistentLocalId);
}

void Transcript::print(const ChatMessage& message) {
  shown_.insert(message.id());
  shown_.insert(message.persistentLocalId);

  const std::string indent(4, ' ');
  std::istringstream text(message.text.value_or(""));
  std::string first;
  nextLine(text, first);
  output_.line("[" + clockTime(message.createdAsDate) + "] " + senderName(message) + ": " + first);
  for (std::string more; nextLine(text, more);) output_.line(indent + more);

  if (!message.imagesCarousel.empty()) {
    std::string line = indent + "images:";
    const char* separator = " ";
    for (const auto& image : message.imagesCarousel) {
      line += separator + imageName(image);
      separator = ", ";
    }
    output_.line(line);
  }
  if (message.videoSource()) output_.line(indent + "video: " + message.videoSource()->absoluteString());
  for (const auto& attachment : message.attachments) {
    output_.line(indent + "attachment: " + attachment.name + " (" +
                 std::string(platform::coding::rawValue(attachment.format)) + ")");
  }
  if (message.form) output_.line(indent + formLine(*message.form));
  printButtons(message);
}

void Transcript::printButtons(const ChatMessage& message) {
  for (const auto& button : message.buttons) {
    buttons_.push_back({button, message.id()});
    output_.line("    [" + std::to_string(buttons_.size()) + "] " + button.label + buttonNote(button));
  }
}

std::optional<Transcript::Press> Transcript::press(int number, const talvik::MessageList& list) const {
  if (number < 1 || number > buttonCount()) return std::nullopt;
  const auto& numbered = buttons_[static_cast<std::size_t>(number - 1)];
  for (const auto& message : list) {
    if (message && (message->id() == numbered.messageId || message->persistentLocalId == numbered.messageId)) {
      return Press{numbered.button, message};
    }
  }
  return std::nullopt;
}

}  // namespace chatcli
