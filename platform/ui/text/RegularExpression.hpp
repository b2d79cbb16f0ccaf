#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Object.hpp"
#include "platform/ui/text/TextRange.hpp"

namespace ui {

enum class RegularExpressionOptions : unsigned {
  none = 0,
  caseInsensitive = 1,
  allowCommentsAndWhitespace = 2,
  dotMatchesLineSeparators = 4,
  anchorsMatchLines = 8,
};
template <>
struct IsOptionSet<RegularExpressionOptions> : std::true_type {};

// A pattern in the platform's regular-expression dialect (ICU's). Patterns
// may come from a server, so a match that runs too long (catastrophic
// backtracking) is abandoned and counts as no match.
class RegularExpression {
public:
  // Nothing when the pattern does not compile.
  static std::optional<RegularExpression> make(std::string_view pattern,
                                               RegularExpressionOptions options = RegularExpressionOptions::none);

  const std::string& pattern() const { return pattern_; }
  // The whole text matches (a "MATCHES" predicate).
  bool matchesWhole(std::string_view text) const;
  // Some part of the text matches.
  bool search(std::string_view text) const;
  // Ranges in UTF-16 code units.
  std::optional<TextRange> firstMatch(std::string_view text) const;
  std::vector<TextRange> matches(std::string_view text) const;
  // Every match replaced by `replacement`, in which "$1" names a group.
  std::string replacingMatches(std::string_view text, std::string_view replacement) const;

private:
  struct Compiled;
  RegularExpression(std::string pattern, std::shared_ptr<const Compiled> compiled)
      : pattern_(std::move(pattern)), compiled_(std::move(compiled)) {}

  std::string pattern_;
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace ui
