#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Talvik/client/MessageOperation.hpp"
#include "Talvik/model/conversation/ChatButton.hpp"
#include "TerminalOutput.hpp"

namespace chatcli {

// The conversation as printed lines. The session republishes its list on
// every change; each message is printed once, when it first shows up;
// a sent message that later takes the server's id is the same message. Every
// printed button gets the next number, for the whole run. Main queue only.
class Transcript {
public:
  explicit Transcript(TerminalOutput& output);

  // Prints the messages not printed yet; true when one of them is the user's.
  bool show(const talvik::MessageList& list);

  // The button printed with `number` and the message that carried it, when
  // that message is still in `list`.
  struct Press {
    talvik::ChatButton button;
    std::shared_ptr<talvik::ChatMessage> message;
  };
  std::optional<Press> press(int number, const talvik::MessageList& list) const;
  int buttonCount() const { return static_cast<int>(buttons_.size()); }

private:
  struct NumberedButton {
    talvik::ChatButton button;
    std::string messageId;
  };

  bool wasShown(const talvik::ChatMessage& message) const;
  void print(const talvik::ChatMessage& message);
  void printButtons(const talvik::ChatMessage& message);

  TerminalOutput& output_;
  // Ids and local ids of printed messages.
  std::unordered_set<std::string> shown_;
  // The list last shown, to tell what changed since.
  talvik::MessageList seen_;
  std::vector<NumberedButton> buttons_;
};

}  // namespace chatcli
