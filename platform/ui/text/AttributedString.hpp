#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/URL.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/text/TextAlignment.hpp"
#include "platform/ui/text/TextRange.hpp"

namespace ui {

class TextAttachment;

enum class AttributeKey {
  font,
  foregroundColor,
  backgroundColor,
  underlineStyle,      // int, 1 = single
  strikethroughStyle,  // int, 1 = single
  link,                // URL
  baselineOffset,      // double, points up
  paragraphStyle,
  attachment,
};

struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::natural;
  double lineSpacing = 0;
  double paragraphSpacing = 0;
  double headIndent = 0;
  bool operator==(const ParagraphStyle&) const = default;
};

using AttributeValue =
    std::variant<Font, Color, int, double, platform::URL, ParagraphStyle, std::shared_ptr<TextAttachment>>;
using Attributes = std::map<AttributeKey, AttributeValue>;
// One set of attributes that many runs can hold without a copy each.
using SharedAttributes = std::shared_ptr<const Attributes>;

// The character an attachment stands on, U+FFFC, in UTF-8.
inline const std::string objectReplacementCharacter = "\xEF\xBF\xBC";

// Text with attributes over ranges. The text is UTF-8: malformed bytes given
// to it become U+FFFD, so that no edit can join bytes into another character.
// Every location, range and length counts UTF-16 code units, as the platform
// does. Ranges beyond the text are cut to it; a range that ends inside a
// surrogate pair takes the whole character. A value type: copies are
// independent.
class AttributedString {
public:
  struct Run {
    TextRange range;
    Attributes attributes;
    bool operator==(const Run&) const = default;
  };

  AttributedString() = default;
  explicit AttributedString(std::string text, Attributes attributes = {});
  // One U+FFFC carrying the attachment.
  static AttributedString attachment(std::shared_ptr<TextAttachment> attachment);

  const std::string& string() const { return text_; }
  std::size_t length() const { return length_; }

  // The attributes at `location` (none past the end); `effectiveRange`, when
  // given, receives the run they hold over.
  Attributes attributes(std::size_t location, TextRange* effectiveRange = nullptr) const;
  std::optional<AttributeValue> attribute(AttributeKey key, std::size_t location,
                                          TextRange* effectiveRange = nullptr) const;
  template <class T>
  std::optional<T> value(AttributeKey key, std::size_t location) const {
    auto found = attribute(key, location);
    if (!found) return std::nullopt;
    const T* typed = std::get_if<T>(&*found);
    return typed ? std::optional<T>(*typed) : std::nullopt;
  }
  // Runs of equal attributes, in order.
  std::vector<Run> runs() const;
  // Calls `visit` for each stretch of `range` over which `key` has one value
  // (none included); `visit` may set its last argument to stop.
  void enumerateAttribute(
      AttributeKey key, TextRange range,
      const std::function<void(const std::optional<AttributeValue>&, TextRange, bool&)>& visit) const;
  AttributedString attributedSubstring(TextRange range) const;

  void append(const AttributedString& other) { replaceCharacters({length_, 0}, other); }
  // Appends `text` (made well-formed as by the constructor) with `attributes`.
  void append(std::string_view text, const SharedAttributes& attributes);
  // The same, for a caller that never gives two equal maps at different
  // addresses and whose maps are all the text holds: the last run is joined
  // only when it holds `attributes` itself (an empty map counts as none), so
  // no maps are compared. Other callers would leave equal runs side by side.
  void appendDistinct(std::string_view text, const SharedAttributes& attributes);
  // Room for a text of `bytes` in `runs`, so that appending a long text moves
  // nothing; `shrinkToFit` gives back what a guess left unused.
  void reserve(std::size_t bytes, std::size_t runs);
  void shrinkToFit();
  void insert(const AttributedString& other, std::size_t location) { replaceCharacters({location, 0}, other); }
  void replaceCharacters(TextRange range, const AttributedString& replacement);
  // Plain text takes the attributes of the first replaced character, else of
  // the character before, else none.
  void replaceCharacters(TextRange range, const std::string& replacement);
  void deleteCharacters(TextRange range) { replaceCharacters(range, AttributedString()); }
  // Changes the attributes of each run over `range`, in one pass.
  void updateAttributes(TextRange range, const std::function<void(Attributes&)>& change);
  void setAttributes(const Attributes& attributes, TextRange range);
  // Over what is there; a later value for the same key wins.
  void addAttribute(AttributeKey key, AttributeValue value, TextRange range);
  void addAttributes(const Attributes& attributes, TextRange range);
  void removeAttribute(AttributeKey key, TextRange range);

  // The largest font of the text, or `fallback` when no run has one.
  Font dominantFont(const Font& fallback) const;
  // The box the text needs when laid out by the metric model within
  // size.width (unbounded height), with its dominant font (12 pt by default).
  Rect boundingRect(Size size) const;

  bool operator==(const AttributedString&) const = default;

  // The work edits have done on this thread so far: bytes of text written or
  // scanned, and runs visited or rebuilt. Tests compare two readings to check
  // that an edit costs what it changes rather than what the text holds.
  struct EditWork {
    std::size_t bytes = 0;
    std::size_t runs = 0;
  };
  static EditWork editWork();

private:
  // A run holds its attributes by pointer: runs in one style share one map.
  struct Segment {
    std::size_t length = 0;
    SharedAttributes attributes;  // null when there are none
    bool operator==(const Segment& other) const;
  };
  // A character boundary: its UTF-16 position and its byte offset.
  struct Boundary {
    std::size_t units = 0;
    std::size_t offset = 0;
  };
  // A range cut to the text and to whole characters, with the byte offsets of its ends.
  struct Span {
    TextRange range;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  // `text` made well-formed, holding `attributes` (none when null).
  static AttributedString withShared(std::string text, SharedAttributes attributes);
  // Null for an empty map, so that plain runs hold nothing and compare quickly.
  static SharedAttributes share(Attributes attributes);
  // Inline: joining runs asks this of every neighbour.
  static bool sameAttributes(const SharedAttributes& one, const SharedAttributes& other) {
    if (one == other) return true;
    const std::size_t size = one ? one->size() : 0;
    if (size != (other ? other->size() : 0)) return false;
    return size == 0 || (!firstFontsDiffer(*one, *other) && equalAttributes(*one, *other));
  }
  // Runs mostly differ in their font, which a map holds first: told apart
  // here without a call.
  static bool firstFontsDiffer(const Attributes& one, const Attributes& other) {
    const Font* font = std::get_if<Font>(&one.begin()->second);
    const Font* otherFont = std::get_if<Font>(&other.begin()->second);
    return font && otherFont && one.begin()->first == AttributeKey::font &&
           other.begin()->first == AttributeKey::font && !(*font == *otherFont);
  }
  static bool equalAttributes(const Attributes& one, const Attributes& other);
  static const Attributes& attributesOf(const SharedAttributes& attributes) {
    static const Attributes none;
    return attributes ? *attributes : none;
  }
  // The attributes of the run holding `location` (none past the end).
  const SharedAttributes& sharedAttributes(std::size_t location, TextRange* effectiveRange = nullptr) const;
  Span locate(TextRange range) const;
  // The boundary at or before `location`, found by stepping back from the end.
  Boundary boundaryFromEnd(std::size_t location) const;
  // The index of the segment holding `location` and where it starts; the
  // segment count and the length past the end.
  std::pair<std::size_t, std::size_t> runAt(std::size_t location) const;
  // Makes a segment start at `location`; answers its index.
  std::size_t split(std::size_t location);
  void appendPiece(std::string_view text, const SharedAttributes& attributes, bool compareMaps);
  // Deletes `span`, which reaches the end, by shortening the last segments.
  void cutEnd(const Span& span);
  // Joins equal neighbours among segments [from, to).
  void mergeRuns(std::size_t from, std::size_t to);

  std::string text_;
  std::size_t length_ = 0;
  std::vector<Segment> segments_;
};

}  // namespace ui
