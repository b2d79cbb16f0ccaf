#pragma once

#include <optional>
#include <string>

#include "platform/ui/text/AttributedString.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/text/TextAlignment.hpp"
#include "platform/ui/app/View.hpp"

namespace ui {

// Text sized by the metric model (TextMetrics). Not interactive by default.
class Label : public View {
public:
  explicit Label(Rect frame = {});
  static std::shared_ptr<Label> make(Rect frame = {}) { return std::make_shared<Label>(frame); }
  std::string typeName() const override { return "Label"; }

  const std::optional<std::string>& text() const { return text_; }
  // Also drops the attributed text.
  void setText(std::optional<std::string> text);
  // Sets the plain text to the attributed text's characters too.
  const std::optional<AttributedString>& attributedText() const { return attributedText_; }
  void setAttributedText(std::optional<AttributedString> text);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  // Black unless set; setting none restores black.
  const Color& textColor() const { return textColor_; }
  void setTextColor(std::optional<Color> color) { textColor_ = color.value_or(Color::black()); }
  TextAlignment textAlignment() const { return textAlignment_; }
  void setTextAlignment(TextAlignment alignment) { textAlignment_ = alignment; }
  // 0 means as many lines as the text needs.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode) { lineBreakMode_ = mode; }
  double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double width);
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSize_ = adjusts; }
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double factor) { minimumScaleFactor_ = factor; }

  // Wraps at preferredMaxLayoutWidth when it is set and more than one line is allowed.
  Size intrinsicContentSize() const override;
  Size sizeThatFits(Size size) const override;

private:
  Size measure(double width) const;

  std::optional<std::string> text_;
  std::optional<AttributedString> attributedText_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::black();
  TextAlignment textAlignment_ = TextAlignment::natural;
  int numberOfLines_ = 1;
  LineBreakMode lineBreakMode_ = LineBreakMode::byTruncatingTail;
  double preferredMaxLayoutWidth_ = 0;
  bool adjustsFontSize_ = false;
  double minimumScaleFactor_ = 0;
};

}  // namespace ui
