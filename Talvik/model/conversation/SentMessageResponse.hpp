#pragma once

#include "platform/coding/Coding.hpp"

#include <string>

namespace talvik {

// Answer of "message": the server's id and creation time of the sent text.
struct SentMessageResponse {
  std::string created{};  // left as text
  std::string id{};

  static SentMessageResponse decode(const platform::coding::Decoder& decoder) {
    return {decoder.required<std::string>("created"), decoder.required<std::string>("id")};
  }
  void encode(platform::coding::Encoder& encoder) const { encoder.set("created", created).set("id", id); }
  friend bool operator==(const SentMessageResponse&, const SentMessageResponse&) = default;
};

}  // namespace talvik
