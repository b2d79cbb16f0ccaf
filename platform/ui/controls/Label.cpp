/*
 * Holds a label's text and measures it through TextMetrics. Setters that affect the size
 * invalidate the intrinsic size, and both size queries end in measure(), differing only in the
 * width they pass.
 */
#include "platform/ui/controls/Label.hpp"

#include <algorithm>

#include "platform/ui/text/TextMetrics.hpp"

namespace ui {

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::optional<std::string> text) {
  // Equal text still has to go through while attributed text is set, since that must be dropped.
  if (text == text_ && !attributedText_) return;
  attributedText_.reset();
  text_ = std::move(text);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
  text_ = text ? std::optional<std::string>(text->string()) : std::nullopt;
  attributedText_ = std::move(text);
  invalidateIntrinsicContentSize();
  setNeedsDisplay();
}

void Label::setFont(const Font& font) {
  font_ = font;
  invalidateIntrinsicContentSize();
}

void Label::setNumberOfLines(int lines) {
  // The lower bound also protects the cast in measure(), where a negative count would turn into a
  // huge one.
  numberOfLines_ = std::max(lines, 0);
  invalidateIntrinsicContentSize();
}

void Label::setPreferredMaxLayoutWidth(double width) {
  preferredMaxLayoutWidth_ = width;
  invalidateIntrinsicContentSize();
}

Size Label::measure(double width) const {
  if (!text_ || text_->empty()) return {0, 0};
  // A width of 0, the default preferred width, means no limit.
  bool wraps = numberOfLines_ != 1 && width > 0;
  const Font& font = attributedText_ ? attributedText_->dominantFont(font_) : font_;
  return TextMetrics::size(*text_, font, wraps ? width : TextMetrics::unbounded,
                           static_cast<std::size_t>(numberOfLines_));
}

Size Label::intrinsicContentSize() const { return measure(preferredMaxLayoutWidth_); }

Size Label::sizeThatFits(Size size) const { return measure(size.width); }

}  // namespace ui
