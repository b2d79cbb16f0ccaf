#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace talvik {

// Reads the JSON text of an object or a list built from the usual pieces:
// texts without \u escapes, whole numbers of up to 18 digits, true, false and
// null, nested no deeper than the platform reader allows. It gives what
// nlohmann's reader gives, value types included (a number without sign is
// unsigned). Anything else (a fraction or exponent, a \u escape, bad bytes,
// trailing text) gives nothing, and the full reader judges the text.
class QuickJsonReader {
public:
  static std::optional<nlohmann::json> read(std::string_view text);
};

}  // namespace talvik
