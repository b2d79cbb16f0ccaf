#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace talvik {

// Reads the JSON text of an object or a list in one pass. It takes and gives
// what nlohmann's reader does, value types included (a whole number without
// sign is unsigned, one too large for 64 bits a double), within the platform
// reader's limits: nesting no deeper than it allows and finite numbers only.
// A leading byte order mark is skipped, and a zero byte after the value ends
// the text. Anything else gives nothing.
class JsonReader {
public:
  static std::optional<nlohmann::json> read(std::span<const std::uint8_t> bytes);
  static std::optional<nlohmann::json> read(std::string_view text);
};

}  // namespace talvik
