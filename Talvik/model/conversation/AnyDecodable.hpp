#pragma once

#include "platform/coding/Decoder.hpp"

#include <nlohmann/json.hpp>

namespace talvik {

// Any JSON value in dynamic form. Numbers come out as a signed 64-bit integer
// when they are whole and fit, otherwise as a double.
struct AnyDecodable {
  nlohmann::json value{};

  static AnyDecodable decode(const platform::coding::Decoder& decoder);
  // The same reading for a value at hand.
  static nlohmann::json dynamicValue(const nlohmann::json& value);
  friend bool operator==(const AnyDecodable&, const AnyDecodable&) = default;
};

}  // namespace talvik
