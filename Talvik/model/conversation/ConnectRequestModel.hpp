#pragma once

#include "platform/coding/Coding.hpp"

#include <map>
#include <optional>
#include <string>

namespace talvik {

// Body of "connect" while the host has set a new context.
struct ConnectRequestModel {
  std::optional<std::map<std::string, std::string>> context{};

  void encode(platform::coding::Encoder& encoder) const { encoder.setIfPresent("context", context); }
  friend bool operator==(const ConnectRequestModel&, const ConnectRequestModel&) = default;
};

}  // namespace talvik
