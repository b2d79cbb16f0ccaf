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

  static ChatImageDTO decode(const platform::coding::Decoder& decoder) {
    return {decoder.required<std::string>("imageUrl"), decoder.optional<std::string>("title"),
            decoder.optional<std::string>("_description"), decoder.optional<std::string>("altText"),
            decoder.optional<std::string>("linkUrl")};
  }
  std::string description() const {
    return platform::coding::Description("ChatImageDTO")
        .field("imageURL", imageURL)
        .field("title", title)
        .field("description", _description)
        .field("altText", altText)
        .field("linkURL", linkURL)
        .str();
  }
  friend bool operator==(const ChatImageDTO&, const ChatImageDTO&) = default;
};

}  // namespace talvik
