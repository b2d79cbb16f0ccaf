/*
 * Wraps ICU patterns so that callers deal in UTF-8 text and optional results instead of error
 * codes. A pattern is compiled once and shared by copies of the object, while each query builds
 * its own matcher, so no match state passes between calls. Queries convert the text to UTF-16
 * first, and the ranges they report count in those units. A failure inside ICU becomes no match,
 * or the unchanged text when replacing.
 */
#include "platform/ui/text/RegularExpression.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace ui {

namespace {

// Steps of the match engine (roughly milliseconds) before a match gives up.
constexpr int32_t matchTimeLimit = 500;
// Bytes of backtracking stack a match may use.
constexpr int32_t matchStackLimit = 8 * 1024 * 1024;

// Maps bit by bit because the two sets of values differ: caseInsensitive is 1 here but 2 in ICU,
// so a cast would switch on the wrong options.
uint32_t flagsOf(RegularExpressionOptions options) {
  uint32_t flags = 0;
  if (contains(options, RegularExpressionOptions::caseInsensitive)) flags |= UREGEX_CASE_INSENSITIVE;
  if (contains(options, RegularExpressionOptions::allowCommentsAndWhitespace)) flags |= UREGEX_COMMENTS;
  if (contains(options, RegularExpressionOptions::dotMatchesLineSeparators)) flags |= UREGEX_DOTALL;
  if (contains(options, RegularExpressionOptions::anchorsMatchLines)) flags |= UREGEX_MULTILINE;
  return flags;
}

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

// Defined here so that the header needs no ICU types. A matcher refers to both the pattern and the
// text it was given, so both must outlive it.
struct RegularExpression::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;

  // A matcher over `text` with the limits set, or null.
  std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> result(pattern->matcher(text, status));
    if (U_FAILURE(status)) return nullptr;
    result->setTimeLimit(matchTimeLimit, status);
    // ICU calls do nothing when the status already holds an error, so the one check below covers
    // both limits.
    result->setStackLimit(matchStackLimit, status);
    return U_SUCCESS(status) ? std::move(result) : nullptr;
  }
};

std::optional<RegularExpression> RegularExpression::make(std::string_view pattern, RegularExpressionOptions options) {
  UParseError error;
  UErrorCode status = U_ZERO_ERROR;
  auto compiled = std::make_shared<Compiled>();
  compiled->pattern.reset(icu::RegexPattern::compile(unicode(pattern), flagsOf(options), error, status));
  if (U_FAILURE(status) || !compiled->pattern) return std::nullopt;
  return RegularExpression(std::string(pattern), std::move(compiled));
}

bool RegularExpression::matchesWhole(std::string_view text) const {
  // A named local, declared before the matcher, because the matcher keeps a reference to it; a
  // temporary would leave that reference dangling.
  const icu::UnicodeString subject = unicode(text);
  auto matcher = compiled_->matcher(subject);
  if (!matcher) return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool matched = matcher->matches(status);
  return U_SUCCESS(status) && matched;
}

bool RegularExpression::search(std::string_view text) const { return firstMatch(text).has_value(); }

// Collects all matches and keeps the first, so it costs as much as matches() and shares its rule
// for failures.
std::optional<TextRange> RegularExpression::firstMatch(std::string_view text) const {
  auto all = matches(text);
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::vector<TextRange> RegularExpression::matches(std::string_view text) const {
  const icu::UnicodeString subject = unicode(text);
  auto matcher = compiled_->matcher(subject);
  std::vector<TextRange> found;
  if (!matcher) return found;
  UErrorCode status = U_ZERO_ERROR;
  while (matcher->find(status) && U_SUCCESS(status)) {
    const int32_t start = matcher->start(status), end = matcher->end(status);
    if (U_FAILURE(status)) break;
    // The end is exclusive: "b" found after one U+1F600 spans 2 to 3 and is stored as {2, 1},
    // since that character takes two units.
    found.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
  }
  if (U_FAILURE(status)) found.clear();  // a match that ran out of time counts as none
  return found;
}

std::string RegularExpression::replacingMatches(std::string_view text, std::string_view replacement) const {
  const icu::UnicodeString subject = unicode(text);
  auto matcher = compiled_->matcher(subject);
  if (!matcher) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString replaced = matcher->replaceAll(unicode(replacement), status);
  if (U_FAILURE(status)) return std::string(text);
  std::string result;
  replaced.toUTF8String(result);
  return result;
}

}  // namespace ui
