#pragma once

#include "Talvik/model/conversation/ChatButton.hpp"
#include "platform/coding/Coding.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace talvik {

// One button of a wire message, and an entry of the "buttonClicks" of the
// latest-messages answer. The kind stays the text received.
struct ChatButtonDTO {
  std::optional<std::string> id{};
  std::optional<std::string> buttonType{};
  std::string label{};
  std::optional<std::string> value{};
  std::optional<std::int64_t> index{};
  // Only an object is a context; any other value there is dropped.
  std::optional<ButtonContext> context{};

  static ChatButtonDTO decode(const platform::coding::Decoder& decoder);
  // An unmatched or missing kind is unknown; never selected.
  ChatButton toChatButton() const&;
  // The same, taking the strings and context of a record no longer needed.
  ChatButton toChatButton() &&;
  std::string description() const;
  friend bool operator==(const ChatButtonDTO&, const ChatButtonDTO&) = default;
};

}  // namespace talvik
