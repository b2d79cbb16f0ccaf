#include "platform/ui/text/AttributedString.hpp"

#include <algorithm>

#include "platform/ui/text/TextAttachment.hpp"
#include "platform/ui/text/TextMetrics.hpp"

namespace ui {

namespace {

thread_local AttributedString::EditWork work;

}  // namespace

AttributedString::EditWork AttributedString::editWork() { return work; }

AttributedString::AttributedString(std::string text, Attributes attributes)
    : text_(wellFormedUtf8(std::move(text))), length_(utf16Length(text_)) {
  if (length_ > 0) segments_.push_back({length_, std::move(attributes)});
}

AttributedString AttributedString::attachment(std::shared_ptr<TextAttachment> attachment) {
  return AttributedString(objectReplacementCharacter, {{AttributeKey::attachment, std::move(attachment)}});
}

TextRange AttributedString::clamped(TextRange range) const {
  range.location = std::min(range.location, length_);
  range.length = std::min(range.length, length_ - range.location);
  work.bytes += utf8Offset(text_, range.end());
  // Half a surrogate pair cannot be cut out of UTF-8 text: the text and the
  // length would part.
  return wholeCharacters(text_, range);
}

Attributes AttributedString::attributes(std::size_t location, TextRange* effectiveRange) const {
  std::size_t start = 0;
  for (const auto& segment : segments_) {
    if (location < start + segment.length) {
      if (effectiveRange) *effectiveRange = {start, segment.length};
      return segment.attributes;
    }
    start += segment.length;
  }
  if (effectiveRange) *effectiveRange = {length_, 0};
  return {};
}

std::optional<AttributeValue> AttributedString::attribute(AttributeKey key, std::size_t location,
                                                          TextRange* effectiveRange) const {
  auto all = attributes(location, effectiveRange);
  auto found = all.find(key);
  if (found == all.end()) return std::nullopt;
  return found->second;
}

std::vector<AttributedString::Run> AttributedString::runs() const {
  std::vector<Run> result;
  std::size_t start = 0;
  for (const auto& segment : segments_) {
    result.push_back({{start, segment.length}, segment.attributes});
    start += segment.length;
  }
  return result;
}

void AttributedString::enumerateAttribute(
    AttributeKey key, TextRange range,
    const std::function<void(const std::optional<AttributeValue>&, TextRange, bool&)>& visit) const {
  range = clamped(range);
  std::optional<AttributeValue> current;
  TextRange stretch{range.location, 0};
  bool stop = false;
  std::size_t start = 0;
  for (const auto& segment : segments_) {
    const std::size_t from = std::max(start, range.location);
    const std::size_t to = std::min(start + segment.length, range.end());
    start += segment.length;
    if (from >= to) continue;
    auto found = segment.attributes.find(key);
    std::optional<AttributeValue> value =
        found == segment.attributes.end() ? std::nullopt : std::optional<AttributeValue>(found->second);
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
  if (stretch.length > 0) visit(current, stretch, stop);
}

AttributedString AttributedString::attributedSubstring(TextRange range) const {
  range = clamped(range);
  AttributedString result(text_.substr(utf8Offset(text_, range.location),
                                       utf8Offset(text_, range.end()) - utf8Offset(text_, range.location)));
  result.segments_.clear();
  std::size_t start = 0;
  for (const auto& segment : segments_) {
    const std::size_t from = std::max(start, range.location);
    const std::size_t to = std::min(start + segment.length, range.end());
    start += segment.length;
    if (from < to) result.segments_.push_back({to - from, segment.attributes});
  }
  result.normalize();
  return result;
}

std::size_t AttributedString::split(std::size_t location) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    ++work.runs;
    if (location == start) return i;
    const std::size_t end = start + segments_[i].length;
    if (location < end) {
      Segment tail{end - location, segments_[i].attributes};
      segments_[i].length = location - start;
      segments_.insert(segments_.begin() + static_cast<long>(i) + 1, std::move(tail));
      return i + 1;
    }
    start = end;
  }
  return segments_.size();
}

void AttributedString::normalize() {
  work.runs += segments_.size();
  std::vector<Segment> merged;
  for (auto& segment : segments_) {
    if (segment.length == 0) continue;
    if (!merged.empty() && merged.back().attributes == segment.attributes)
      merged.back().length += segment.length;
    else
      merged.push_back(std::move(segment));
  }
  segments_ = std::move(merged);
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString& replacement) {
  range = clamped(range);
  const std::size_t first = split(range.location);
  const std::size_t last = split(range.end());
  segments_.erase(segments_.begin() + static_cast<long>(first), segments_.begin() + static_cast<long>(last));
  segments_.insert(segments_.begin() + static_cast<long>(first), replacement.segments_.begin(),
                   replacement.segments_.end());
  text_ = replacing(text_, range, replacement.text_);
  work.bytes += text_.size();
  length_ = length_ - range.length + replacement.length_;
  normalize();
}

void AttributedString::replaceCharacters(TextRange range, const std::string& replacement) {
  range = clamped(range);
  Attributes inherited;
  if (range.length > 0)
    inherited = attributes(range.location);
  else if (range.location > 0)
    inherited = attributes(range.location - 1);
  replaceCharacters(range, AttributedString(replacement, std::move(inherited)));
}

void AttributedString::modify(TextRange range, const std::function<void(Attributes&)>& change) {
  range = clamped(range);
  if (range.length == 0) return;
  const std::size_t first = split(range.location);
  const std::size_t last = split(range.end());
  for (std::size_t i = first; i < last; ++i) change(segments_[i].attributes);
  normalize();
}

void AttributedString::setAttributes(const Attributes& attributes, TextRange range) {
  modify(range, [&](Attributes& current) { current = attributes; });
}

void AttributedString::addAttribute(AttributeKey key, AttributeValue value, TextRange range) {
  modify(range, [&](Attributes& current) { current.insert_or_assign(key, value); });
}

void AttributedString::addAttributes(const Attributes& attributes, TextRange range) {
  modify(range, [&](Attributes& current) {
    for (const auto& [key, value] : attributes) current.insert_or_assign(key, value);
  });
}

void AttributedString::removeAttribute(AttributeKey key, TextRange range) {
  modify(range, [&](Attributes& current) { current.erase(key); });
}

Font AttributedString::dominantFont(const Font& fallback) const {
  std::optional<Font> largest;
  for (const auto& segment : segments_) {
    auto found = segment.attributes.find(AttributeKey::font);
    if (found == segment.attributes.end()) continue;
    const Font* font = std::get_if<Font>(&found->second);
    if (font && (!largest || font->pointSize > largest->pointSize)) largest = *font;
  }
  return largest.value_or(fallback);
}

Rect AttributedString::boundingRect(Size size) const {
  const double width = size.width > 0 ? size.width : TextMetrics::unbounded;
  Size measured = TextMetrics::size(text_, dominantFont(Font::system(12)), width);
  return {{0, 0}, measured};
}

}  // namespace ui
