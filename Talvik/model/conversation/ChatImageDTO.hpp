#pragma once

#include "platform/coding/Coding.hpp"

#include <optional>
#include <string>

namespace talvik {

// One carousel image as the backend writes it; its keys are camelCase.
struct ChatImageDTO {
  std::string imageURL{};
  std::optional<std::string> title{};
  std::optional<std::string> _description{};
  std::optional<std::string> altText{};
  std::optional<std::string> linkURL{};

  static ChatImageDTO decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  friend bool operator==(const ChatImageDTO&, const ChatImageDTO&) = default;
};

}  // namespace talvik
