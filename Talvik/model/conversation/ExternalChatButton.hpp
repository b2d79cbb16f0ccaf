#pragma once

#include "Talvik/model/conversation/ChatButton.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace talvik {

// The copy of a pressed button handed to the host's delegate.
struct ExternalChatButton {
  std::optional<std::string> id{};
  std::string type{};  // the ButtonType raw value
  std::string label{};
  std::optional<std::string> value{};
  std::optional<std::int64_t> index{};
  bool hasBeenSelected = false;

  // The context stays inside the library.
  static ExternalChatButton from(const ChatButton& button);
};

}  // namespace talvik
