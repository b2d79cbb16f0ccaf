#pragma once

#include "platform/coding/Coding.hpp"

#include <cstdint>
#include <string>

namespace talvik {

// One source a bot answer cites.
struct ChatMessageReference {
  std::string url{};
  std::int64_t offset = 0;  // where the source's marker belongs in the message's plain text
  std::string _id{};

  static ChatMessageReference decode(const platform::coding::Decoder& decoder);
  std::string description() const;
  friend bool operator==(const ChatMessageReference&, const ChatMessageReference&) = default;
};

}  // namespace talvik
