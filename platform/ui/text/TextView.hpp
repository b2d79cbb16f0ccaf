#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/app/WeakDelegate.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/text/TextInputTraits.hpp"
#include "platform/ui/text/TextStorage.hpp"

namespace ui {

class TextView;

class TextViewDelegate {
public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidEndEditing(TextView&) {}
  virtual bool shouldChangeText(TextView&, TextRange range, const std::string& replacement) {
    (void)range;
    (void)replacement;
    return true;
  }
  virtual void textViewDidChange(TextView&) {}
  virtual void textViewDidChangeSelection(TextView&) {}
  // Answering true lets the toolkit open the link with the application.
  virtual bool shouldInteractWith(TextView&, const platform::URL& url, TextRange range) {
    (void)url;
    (void)range;
    return true;
  }
};

struct TextContainer {
  double lineFragmentPadding = 5;
  int maximumNumberOfLines = 0;
  LineBreakMode lineBreakMode = LineBreakMode::byWordWrapping;
};

// A multi-line editor. Every edit goes through the text storage (whose
// delegate hears all of them); only user edits reach textViewDidChange and
// the text-did-change notification.
class TextView : public ScrollView, public WeakDelegate<TextViewDelegate> {
public:
  explicit TextView(Rect frame = {});
  static std::shared_ptr<TextView> make(Rect frame = {}) { return std::make_shared<TextView>(frame); }
  std::string typeName() const override { return "TextView"; }

  const std::string& text() const { return storage_->string(); }
  // Programmatic: tells the text storage only; the caret moves to the end.
  void setText(const std::string& text);
  const std::shared_ptr<TextStorage>& textStorage() const { return storage_; }
  const AttributedString& attributedText() const { return storage_->attributedString(); }
  // Programmatic, like setText().
  void setAttributedText(AttributedString text);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  const std::optional<Color>& textColor() const { return textColor_; }
  void setTextColor(std::optional<Color> color) { textColor_ = std::move(color); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  EdgeInsets textContainerInset() const { return inset_; }
  void setTextContainerInset(EdgeInsets inset);
  TextContainer& textContainer() { return container_; }
  const TextContainer& textContainer() const { return container_; }
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }

  // Its own delegate, not the scroll view's.
  using WeakDelegate<TextViewDelegate>::delegate;
  using WeakDelegate<TextViewDelegate>::setDelegate;

  TextRange selectedRange() const { return selection_; }
  void selectRange(TextRange range);

  // User edits.
  bool insertText(const std::string& text);
  bool deleteBackward();
  // A tap on a link: the delegate may take it, otherwise the application opens it.
  void activateLink(const platform::URL& url, TextRange range = {});

  // Measured text height at the current width plus the vertical insets, unless overridden.
  Size contentSize() const override;
  void setContentSizeOverride(std::optional<Size> size) { contentSizeOverride_ = size; }
  // Height of the text at `size.width` (one line when empty) plus insets.
  Size sizeThatFits(Size size) const override;
  // While scrolling is off the view is as high as its text.
  Size intrinsicContentSize() const override;

  bool canBecomeFirstResponder() const override { return editable_ || selectable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

private:
  bool replace(TextRange range, const std::string& replacement);
  double textHeight(double width) const;

  std::shared_ptr<TextStorage> storage_ = std::make_shared<TextStorage>();
  Font font_ = Font::system(12);
  std::optional<Color> textColor_;
  TextAlignment alignment_ = TextAlignment::natural;
  bool editable_ = true;
  bool selectable_ = true;
  EdgeInsets inset_{8, 0, 8, 0};
  TextContainer container_;
  KeyboardType keyboardType_ = KeyboardType::default_;
  ReturnKeyType returnKeyType_ = ReturnKeyType::default_;
  TextRange selection_;
  std::optional<Size> contentSizeOverride_;
};

}  // namespace ui
