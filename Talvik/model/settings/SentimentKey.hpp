#pragma once

#include "platform/coding/OpenRawValue.hpp"
#include "platform/coding/NamedCases.hpp"

#include <cstddef>
#include <functional>
#include <string_view>

namespace talvik {

enum class SentimentKeyCase {
  neutral,
  negative,
  positive,
  noSentiment,
};

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::SentimentKeyCase>
    : NamedCases<talvik::SentimentKeyCase, "neutral negative positive noSentiment", WireSpelling::snakeCase> {};

namespace talvik {

// The sentiment of a rating: one of the four known texts, or `unknown`
// carrying any other text. `SentimentKey::fromRawValue` never fails.
using SentimentKey = platform::coding::OpenRawValue<SentimentKeyCase>;

}  // namespace talvik

// Known keys hash by position (neutral 0 ... noSentiment 3), unknown ones by 4 and their text.
template <>
struct std::hash<talvik::SentimentKey> {
  std::size_t operator()(const talvik::SentimentKey& key) const noexcept {
    if (const auto& known = key.known()) return static_cast<std::size_t>(*known);
    constexpr std::size_t unknownCase = platform::coding::RawValues<talvik::SentimentKeyCase>::table.size();
    return unknownCase ^ (std::hash<std::string_view>{}(key.rawValue()) << 3);
  }
};
