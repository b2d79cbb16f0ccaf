/*
 * Keeps styled text as one well-formed UTF-8 string beside a list of runs, each a length in UTF-16
 * units and a shared attribute map, null when there are no attributes. Callers' ranges count
 * UTF-16 units; locate clamps them and finds the matching bytes. Edits split runs at the range's
 * ends, change what lies between, and let mergeRuns join equal neighbours. Run lengths must add up
 * to length_ and no run may be empty. Maps are replaced and not modified, so runs and texts can
 * share them.
 */
#include "platform/ui/text/AttributedString.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

#include "platform/foundation/Utf8.hpp"
#include "platform/ui/text/TextAttachment.hpp"
#include "platform/ui/text/TextMetrics.hpp"

namespace ui {

namespace {

// Running totals of bytes and runs touched, for all texts on the thread. Const lookups add to them
// too, and keeping them per thread lets two threads read one text without racing on the counters.
thread_local AttributedString::EditWork work;

// Returned by reference where there is no run, so it has to outlive the call.
const SharedAttributes noAttributes;

// Continuation bytes have 10 as their top two bits: in the euro sign, E2 82 AC, the bytes 82 and
// AC pass and E2 does not.
bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

// Appends `piece` to `text`, malformed bytes made U+FFFD; answers the UTF-16
// length of what it appended.
std::size_t appendWellFormed(std::string& text, std::string_view piece) {
  const std::size_t begin = text.size();
  // In ASCII one byte is one UTF-16 unit, so neither validation nor counting is needed.
  if (isAscii(piece)) {
    text.append(piece);
    return piece.size();
  }
  if (platform::isValidUtf8(piece))
    text.append(piece);
  else
    text += wellFormedUtf8(std::string(piece));
  // Counted in what was appended and not in `piece`, because the repair can change the text.
  return utf16Length(std::string_view(text).substr(begin));
}

// Pairs of maps already found to differ, so that runs alternating between a
// few styles are told apart by their addresses after the first look. Only
// while every map seen stays held: no other map can take a freed address.
class KnownDifferences {
public:
  bool has(const Attributes* one, const Attributes* other) const {
    const auto pair = ordered(one, other);
    return std::find(pairs_.begin(), pairs_.end(), pair) != pairs_.end();
  }
  // A ring of four: the fifth pair overwrites the first. Forgetting a pair costs one more
  // comparison and never a wrong answer.
  void add(const Attributes* one, const Attributes* other) { pairs_[next_++ % pairs_.size()] = ordered(one, other); }

private:
  using Pair = std::pair<const Attributes*, const Attributes*>;
  // Puts both orders of a pair into one form, so has(a, b) finds what add(b, a) stored. std::less
  // orders even unrelated pointers consistently, which the plain operator does not promise.
  static Pair ordered(const Attributes* one, const Attributes* other) {
    return std::less<>()(one, other) ? Pair{one, other} : Pair{other, one};
  }
  // Equal addresses never get here, so the empty entries match nothing.
  std::array<Pair, 4> pairs_{};
  std::size_t next_ = 0;
};

// Each shared map's changed copy, found by the old map's address. A text
// holds a few styles as a rule, so the first ones are looked up in a short
// list. The old maps are held, so no new map can take their addresses.
class Changes {
public:
  // The pointer holds only until the next add, which may move the entries of recent_; copy from it
  // at once.
  const SharedAttributes* find(const Attributes* old) const {
    for (const auto& [before, after] : recent_)
      if (before.get() == old) return &after;
    auto found = more_.find(old);
    return found == more_.end() ? nullptr : &found->second.second;
  }
  const SharedAttributes& add(const SharedAttributes& old, SharedAttributes changed) {
    // The first eight maps go into the list, later ones into the hash map. Both store the old map
    // beside its copy, and that is what keeps its address taken.
    if (recent_.size() < recentSize) return recent_.emplace_back(old, std::move(changed)).second;
    return more_.try_emplace(old.get(), old, std::move(changed)).first->second.second;
  }

private:
  static constexpr std::size_t recentSize = 8;
  std::vector<std::pair<SharedAttributes, SharedAttributes>> recent_;
  std::unordered_map<const Attributes*, std::pair<SharedAttributes, SharedAttributes>> more_;
};

}  // namespace

AttributedString::EditWork AttributedString::editWork() { return work; }

AttributedString::AttributedString(std::string text, Attributes attributes)
    : AttributedString(withShared(std::move(text), share(std::move(attributes)))) {}

AttributedString AttributedString::withShared(std::string text, SharedAttributes attributes) {
  AttributedString result;
  result.text_ = wellFormedUtf8(std::move(text));
  result.length_ = utf16Length(result.text_);
  // Empty text gets no run, whatever its attributes, so no run ever has length zero.
  if (result.length_ > 0) result.segments_.push_back({result.length_, std::move(attributes)});
  return result;
}

SharedAttributes AttributedString::share(Attributes attributes) {
  // An empty map becomes null, so that "no attributes" has one form and can be matched by address.
  if (attributes.empty()) return nullptr;
  return std::make_shared<const Attributes>(std::move(attributes));
}

// Fonts are compared directly: runs mostly differ in their font, and the
// generic comparison of values costs a dispatch on every one.
bool AttributedString::equalAttributes(const Attributes& one, const Attributes& other) {
  return std::equal(one.begin(), one.end(), other.begin(), other.end(), [](const auto& left, const auto& right) {
    if (left.first != right.first || left.second.index() != right.second.index()) return false;
    // The index check above ensures that both sides hold a Font, so the second get_if cannot be
    // null here.
    if (const auto* font = std::get_if<Font>(&left.second)) return *font == *std::get_if<Font>(&right.second);
    return left.second == right.second;
  });
}

bool AttributedString::Segment::operator==(const Segment& other) const {
  return length == other.length && sameAttributes(attributes, other.attributes);
}

AttributedString AttributedString::attachment(std::shared_ptr<TextAttachment> attachment) {
  return AttributedString(objectReplacementCharacter, {{AttributeKey::attachment, std::move(attachment)}});
}

// Clamps a range to the text, widens it to whole characters and gives its byte offsets. Take
// "a😀b", 4 units in 6 bytes: the range {2, 1} starts in the middle of the pair at units 1 and 2,
// so it becomes {1, 2}, bytes 1 to 5.
AttributedString::Span AttributedString::locate(TextRange range) const {
  // The location is clamped first, so the subtraction on the next line cannot wrap, and comparing
  // lengths avoids overflow in location + length.
  range.location = std::min(range.location, length_);
  range.length = std::min(range.length, length_ - range.location);
  // In ASCII every byte is one unit and no character has two.
  if (text_.size() == length_) return {range, range.location, range.end()};
  // Half a surrogate pair cannot be cut out of UTF-8 text: the text and the
  // length would part. A range reaching the end is found from the end, so an
  // edit there costs what it touches.
  if (range.end() == length_) {
    const Boundary begin = boundaryFromEnd(range.location);
    return {{begin.units, length_ - begin.units}, begin.offset, text_.size()};
  }
  std::optional<Boundary> begin;
  std::optional<Boundary> end;
  std::size_t units = 0;
  std::size_t offset = 0;
  while (offset < text_.size() && !end) {
    const auto character = decodeUtf8Character(text_, offset);
    const std::size_t next = units + (character.codePoint >= 0x10000 ? 2 : 1);
    // The first character that ends beyond the location contains it, so a start inside a pair
    // moves back to the pair's front.
    if (!begin && range.location < next) begin = Boundary{units, offset};
    if (range.end() <= units)
      end = Boundary{units, offset};
    else if (range.end() < next)
      end = Boundary{next, offset + character.bytes};
    units = next;
    offset += character.bytes;
  }
  work.bytes += offset;
  const Boundary atEnd{length_, text_.size()};
  if (!begin) begin = atEnd;
  // An empty range inside a pair would otherwise get its end behind the pair; it stays empty and
  // moves to the pair's front.
  if (range.length == 0)
    end = begin;
  else if (!end)
    end = atEnd;
  return {{begin->units, end->units - begin->units}, begin->offset, end->offset};
}

// Steps back over whole characters until it is at or before `location`. In "a😀b" with location 2
// it passes "b" to unit 3, then the four-byte character to unit 1, and answers unit 1, byte 1.
// Counting this way relies on the text being well-formed.
AttributedString::Boundary AttributedString::boundaryFromEnd(std::size_t location) const {
  std::size_t units = length_;
  std::size_t offset = text_.size();
  while (units > location) {
    std::size_t start = offset - 1;
    while (start > 0 && isContinuationByte(text_[start])) --start;
    // Only four-byte characters lie above U+FFFF and take two UTF-16 units.
    units -= offset - start == 4 ? 2 : 1;
    offset = start;
  }
  work.bytes += text_.size() - offset;
  return {units, offset};
}

// Answers the index and start of the run holding `location`, or the run count and length_ at or
// past the end. With runs of 3, 4 and 3, location 5 is searched from the back: the starts are 7,
// then 3, so the answer is run 1 at 3.
std::pair<std::size_t, std::size_t> AttributedString::runAt(std::size_t location) const {
  if (location >= length_) return {segments_.size(), length_};
  // From the nearer end, so that edits at the end stay cheap.
  if (location < length_ / 2) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
      ++work.runs;
      if (location < start + segments_[i].length) return {i, start};
      start += segments_[i].length;
    }
  } else {
    std::size_t start = length_;
    for (std::size_t i = segments_.size(); i-- > 0;) {
      ++work.runs;
      start -= segments_[i].length;
      if (start <= location) return {i, start};
    }
  }
  return {segments_.size(), length_};
}

// The reference points into the run list, so it is good only until the text is next edited. At or
// past the end it is the null map, with an empty range at the end.
const SharedAttributes& AttributedString::sharedAttributes(std::size_t location, TextRange* effectiveRange) const {
  const auto [index, start] = runAt(location);
  if (index == segments_.size()) {
    if (effectiveRange) *effectiveRange = {length_, 0};
    return noAttributes;
  }
  if (effectiveRange) *effectiveRange = {start, segments_[index].length};
  return segments_[index].attributes;
}

Attributes AttributedString::attributes(std::size_t location, TextRange* effectiveRange) const {
  return attributesOf(sharedAttributes(location, effectiveRange));
}

// A missing key and a location past the end both give nothing. The effective range is that of the
// whole run, even where the neighbouring run has the same value for this key.
std::optional<AttributeValue> AttributedString::attribute(AttributeKey key, std::size_t location,
                                                          TextRange* effectiveRange) const {
  const Attributes& all = attributesOf(sharedAttributes(location, effectiveRange));
  auto found = all.find(key);
  if (found == all.end()) return std::nullopt;
  return found->second;
}

std::vector<AttributedString::Run> AttributedString::runs() const {
  std::vector<Run> result;
  result.reserve(segments_.size());
  std::size_t start = 0;
  for (const auto& segment : segments_) {
    result.push_back({{start, segment.length}, attributesOf(segment.attributes)});
    start += segment.length;
  }
  return result;
}

// Visits stretches in which this one key keeps its value, joining runs that differ only in other
// keys; stretches without the key are visited with no value. Runs of 3 and 2 units in one font but
// two colours, then 4 in another font, give {0, 5} and {5, 4} for the font key.
void AttributedString::enumerateAttribute(
    AttributeKey key, TextRange range,
    const std::function<void(const std::optional<AttributeValue>&, TextRange, bool&)>& visit) const {
  range = locate(range).range;
  std::optional<AttributeValue> current;
  TextRange stretch{range.location, 0};
  bool stop = false;
  std::size_t start = 0;
  for (const auto& segment : segments_) {
    const std::size_t from = std::max(start, range.location);
    const std::size_t to = std::min(start + segment.length, range.end());
    start += segment.length;
    // Runs outside the range have an empty overlap.
    if (from >= to) continue;
    const Attributes& attributes = attributesOf(segment.attributes);
    auto found = attributes.find(key);
    std::optional<AttributeValue> value =
        found == attributes.end() ? std::nullopt : std::optional<AttributeValue>(found->second);
    // A length of zero means that no stretch is open yet; without that check a first run lacking
    // the key would equal the initial empty value.
    if (stretch.length > 0 && value == current) {
      stretch.length += to - from;
      continue;
    }
    if (stretch.length > 0) {
      visit(current, stretch, stop);
      if (stop) return;
    }
    current = std::move(value);
    stretch = {from, to - from};
  }
  // A stretch is reported when the next one begins, so the last is still waiting here.
  if (stretch.length > 0) visit(current, stretch, stop);
}

AttributedString AttributedString::attributedSubstring(TextRange range) const {
  const Span span = locate(range);
  range = span.range;
  AttributedString result(text_.substr(span.begin, span.end - span.begin));
  // The constructor made one plain run for the whole piece; the source's own runs, cut to the
  // range, take its place.
  result.segments_.clear();
  std::size_t start = 0;
  for (const auto& segment : segments_) {
    const std::size_t from = std::max(start, range.location);
    const std::size_t to = std::min(start + segment.length, range.end());
    start += segment.length;
    if (from < to) result.segments_.push_back({to - from, segment.attributes});
  }
  result.mergeRuns(0, result.segments_.size());
  return result;
}

// Makes a run start at `location` and answers its index. Splitting a run of 5 at 2 leaves runs of
// 2 and 3 sharing one map. At an existing boundary or the end nothing is split.
std::size_t AttributedString::split(std::size_t location) {
  const auto [index, start] = runAt(location);
  if (index == segments_.size() || location == start) return index;
  // The tail has to be measured before the head is shortened below.
  Segment tail{start + segments_[index].length - location, segments_[index].attributes};
  segments_[index].length = location - start;
  segments_.insert(segments_.begin() + static_cast<long>(index) + 1, std::move(tail));
  return index + 1;
}

// Joins equal neighbours among the runs from `from` up to but not including `to`, compacting in
// place, with `kept` as the last survivor. Lengths 1, 2, 3, 4 with maps A, A, B, B become 3 and 7,
// and the two left-over slots are erased.
void AttributedString::mergeRuns(std::size_t from, std::size_t to) {
  to = std::min(to, segments_.size());
  if (from >= to) return;
  // No map is created during this pass, so a remembered address cannot come to mean a different
  // map.
  KnownDifferences different;
  std::size_t kept = from;
  for (std::size_t i = from + 1; i < to; ++i) {
    ++work.runs;
    const SharedAttributes& held = segments_[i].attributes;
    const SharedAttributes& keptHeld = segments_[kept].attributes;
    // Cheapest test first: same address, then a pair known to differ, and only then the contents.
    if (held == keptHeld || (!different.has(held.get(), keptHeld.get()) && sameAttributes(held, keptHeld))) {
      segments_[kept].length += segments_[i].length;
      continue;
    }
    different.add(held.get(), keptHeld.get());
    if (++kept != i) segments_[kept] = std::move(segments_[i]);
  }
  segments_.erase(segments_.begin() + static_cast<long>(kept) + 1, segments_.begin() + static_cast<long>(to));
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString& replacement) {
  // Inserting a text into itself would read its runs and bytes while they change, so it works from
  // a copy.
  if (&replacement == this) {
    const AttributedString copy = replacement;
    replaceCharacters(range, copy);
    return;
  }
  const Span span = locate(range);
  if (replacement.length_ == 0 && span.end == text_.size()) {
    cutEnd(span);
    return;
  }
  // The start is split first: the second split inserts at or behind it, so `first` stays a valid
  // index.
  const std::size_t first = split(span.range.location);
  const std::size_t last = split(span.range.end());
  segments_.erase(segments_.begin() + static_cast<long>(first), segments_.begin() + static_cast<long>(last));
  segments_.insert(segments_.begin() + static_cast<long>(first), replacement.segments_.begin(),
                   replacement.segments_.end());
  work.runs += segments_.size() - first;
  // Only the text after the edit moves; an edit at the end moves nothing.
  text_.replace(span.begin, span.end - span.begin, replacement.text_);
  work.bytes += text_.size() - span.begin;
  length_ = length_ - span.range.length + replacement.length_;
  // Only the seams can hold new equal neighbours, so the pass covers the inserted runs and one on
  // either side. With first = 2 and three inserted runs it looks at runs 1 to 5.
  mergeRuns(first > 0 ? first - 1 : 0, first + replacement.segments_.size() + 1);
}

// Nothing follows the cut, so no run moves and none needs joining.
void AttributedString::cutEnd(const Span& span) {
  // Takes runs off the back until the cut is used up. Cutting 5 units from runs of 4 and 3 drops
  // the last run and shortens the first to 2.
  std::size_t removed = span.range.length;
  while (removed > 0) {
    ++work.runs;
    Segment& last = segments_.back();
    if (last.length > removed) {
      last.length -= removed;
      break;
    }
    removed -= last.length;
    segments_.pop_back();
  }
  work.bytes += text_.size() - span.begin;
  text_.resize(span.begin);
  length_ = span.range.location;
}

void AttributedString::append(std::string_view text, const SharedAttributes& attributes) {
  appendPiece(text, attributes, true);
}

// Joins the last run only if it holds the very same map object; equal maps at different addresses
// stay separate runs, which saves comparing their contents.
void AttributedString::appendDistinct(std::string_view text, const SharedAttributes& attributes) {
  appendPiece(text, attributes, false);
}

void AttributedString::appendPiece(std::string_view text, const SharedAttributes& attributes, bool compareMaps) {
  const auto* data = text.data();
  // Asks whether the piece lies inside this text's own buffer. The function objects are used
  // because plain pointer comparison is not specified between unrelated buffers.
  if (std::greater_equal<>()(data, text_.data()) && std::less<>()(data, text_.data() + text_.size())) {
    // A piece of this text moves when the text grows.
    appendPiece(std::string(text), attributes, compareMaps);
    return;
  }
  const std::size_t begin = text_.size();
  const std::size_t units = appendWellFormed(text_, text);
  // An empty piece must not leave an empty run behind.
  if (units == 0) return;
  length_ += units;
  work.bytes += text_.size() - begin;
  ++work.runs;
  const SharedAttributes& held = attributes && attributes->empty() ? noAttributes : attributes;
  if (!segments_.empty() &&
      (compareMaps ? sameAttributes(segments_.back().attributes, held) : segments_.back().attributes == held)) {
    segments_.back().length += units;
  } else {
    // Made in place: a temporary run costs more than the append itself.
    Segment& segment = segments_.emplace_back();
    segment.length = units;
    segment.attributes = held;
  }
}

void AttributedString::reserve(std::size_t bytes, std::size_t runs) {
  text_.reserve(bytes);
  segments_.reserve(runs);
}

void AttributedString::shrinkToFit() {
  // Only when much is unused: the copy costs what is kept.
  if (text_.capacity() > 2 * text_.size()) text_.shrink_to_fit();
  if (segments_.capacity() > 2 * segments_.size()) segments_.shrink_to_fit();
}

void AttributedString::replaceCharacters(TextRange range, const std::string& replacement) {
  range = locate(range).range;
  // New text takes the attributes of the first character it replaces or, for an insertion, of the
  // character before it; at the very start it gets none. Holding the map here keeps it alive while
  // its run is erased.
  SharedAttributes inherited;
  if (range.length > 0)
    inherited = sharedAttributes(range.location);
  else if (range.location > 0)
    inherited = sharedAttributes(range.location - 1);
  replaceCharacters(range, withShared(replacement, std::move(inherited)));
}

// Applies `change` to a copy of each distinct map in the range, not once per run, so the result
// may depend only on the map passed in.
void AttributedString::updateAttributes(TextRange range, const std::function<void(Attributes&)>& change) {
  range = locate(range).range;
  if (range.length == 0) return;
  const std::size_t first = split(range.location);
  const std::size_t last = split(range.end());
  const auto changedCopy = [&change](const SharedAttributes& held) {
    Attributes copy = attributesOf(held);
    change(copy);
    // A change without effect gives back the same map, so the run goes on sharing it.
    return copy == attributesOf(held) ? held : share(std::move(copy));
  };
  // Runs that shared a map before share its changed copy after.
  Changes changed;
  for (std::size_t i = first; i < last; ++i) {
    SharedAttributes& held = segments_[i].attributes;
    // A map no other run holds needs no memo.
    if (held.use_count() == 1) {
      held = changedCopy(held);
      continue;
    }
    const SharedAttributes* known = changed.find(held.get());
    held = known ? *known : changed.add(held, changedCopy(held));
  }
  work.runs += last - first;
  // The changed runs may now equal the run before or after them, so both are included; mergeRuns
  // limits the upper end.
  mergeRuns(first > 0 ? first - 1 : 0, last + 1);
}

void AttributedString::setAttributes(const Attributes& attributes, TextRange range) {
  updateAttributes(range, [&](Attributes& current) { current = attributes; });
}

void AttributedString::addAttribute(AttributeKey key, AttributeValue value, TextRange range) {
  // The value is copied and not moved, because this may run for several maps.
  updateAttributes(range, [&](Attributes& current) { current.insert_or_assign(key, value); });
}

void AttributedString::addAttributes(const Attributes& attributes, TextRange range) {
  updateAttributes(range, [&](Attributes& current) {
    for (const auto& [key, value] : attributes) current.insert_or_assign(key, value);
  });
}

void AttributedString::removeAttribute(AttributeKey key, TextRange range) {
  // Removing a map's last attribute leaves it empty, which share turns into null.
  updateAttributes(range, [&](Attributes& current) { current.erase(key); });
}

// The font with the largest point size, however little text it covers; on a tie the earlier run
// wins. The fallback serves when no run has a font.
Font AttributedString::dominantFont(const Font& fallback) const {
  std::optional<Font> largest;
  for (const auto& segment : segments_) {
    const Attributes& attributes = attributesOf(segment.attributes);
    auto found = attributes.find(AttributeKey::font);
    if (found == attributes.end()) continue;
    const Font* font = std::get_if<Font>(&found->second);
    if (font && (!largest || font->pointSize > largest->pointSize)) largest = *font;
  }
  return largest.value_or(fallback);
}

Rect AttributedString::boundingRect(Size size) const {
  // A width of zero or less means no wrapping limit. The given height is not used, and the whole
  // text is measured in the one dominant font.
  const double width = size.width > 0 ? size.width : TextMetrics::unbounded;
  Size measured = TextMetrics::size(text_, dominantFont(Font::system(12)), width);
  return {{0, 0}, measured};
}

}  // namespace ui
