/*
 * Converts between the input kinds and their raw texts by searching one small table in either
 * direction, so a new enumerator needs a row here too; without one its raw value comes back as an
 * empty string.
 */
#include "Talvik/client/TalvikInputType.hpp"

#include <array>
#include <utility>

namespace talvik {
namespace {

constexpr std::array<std::pair<TalvikInputType, std::string_view>, 4> rawValues{{
    {TalvikInputType::email, "email"},
    {TalvikInputType::phone, "tel"},
    {TalvikInputType::text, "text"},
    {TalvikInputType::number, "number"},
}};

}  // namespace

std::optional<TalvikInputType> makeTalvikInputType(std::string_view raw) {
  for (const auto& [type, text] : rawValues) {
    if (text == raw) return type;
  }
  return std::nullopt;
}

std::string rawValue(TalvikInputType type) {
  for (const auto& [candidate, text] : rawValues) {
    if (candidate == type) return std::string(text);
  }
  return {};
}

}  // namespace talvik
