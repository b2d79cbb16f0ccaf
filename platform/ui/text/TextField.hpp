/*
 * Declares a single-line text control and the interface through which its owner can veto or follow
 * what the user does. The field stores its text, selection, look and keyboard settings itself, and
 * most setters only record a value. Editing calls go through one private replace step, and focus
 * calls extend those of the base control. Selection and edit ranges count UTF-16 units, although
 * the text is held as UTF-8.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/app/Control.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/app/WeakDelegate.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/text/TextInputTraits.hpp"
#include "platform/ui/text/TextRange.hpp"

namespace ui {

// Declared ahead because the delegate's methods take the field, while the field's own base class
// needs the delegate type.
class TextField;

// Every method has a default that agrees or does nothing, so a delegate overrides just the ones it
// needs. A field without a delegate behaves as if these defaults had answered.
class TextFieldDelegate {
public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  // Called before the edit, while the field still holds the old text. The range is in UTF-16 units
  // of that text, and an empty replacement means a deletion. Returning false leaves text and
  // selection as they were and sends no messages.
  virtual bool shouldChangeCharacters(TextField&, TextRange range, const std::string& replacement) {
    (void)range;
    (void)replacement;
    return true;
  }
  // Follows both a selection move and an edit. After an edit it comes last, once the notification
  // and the editing-changed event have gone out.
  virtual void textFieldDidChangeSelection(TextField&) {}
  virtual bool textFieldShouldClear(TextField&) { return true; }
  // Returning false stops the editing-did-end-on-exit event. Agreeing does not itself end editing:
  // pressReturn leaves the focus where it is.
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextFieldViewMode { never, whileEditing, unlessEditing, always };
enum class TextBorderStyle { none, line, bezel, roundedRect };

// A single-line editor. Programmatic text changes tell nobody; user edits
// (insertText, deleteBackward, as the simulator types) ask the delegate, post
// the text-did-change notification and send editing-changed.
class TextField : public Control, public WeakDelegate<TextFieldDelegate> {
public:
  explicit TextField(Rect frame = {}) : Control(frame) {}
  static std::shared_ptr<TextField> make(Rect frame = {}) { return std::make_shared<TextField>(frame); }
  std::string typeName() const override { return "TextField"; }

  const std::string& text() const { return text_; }
  // Moves the caret to the end.
  void setText(std::string text);
  const std::optional<std::string>& placeholder() const { return placeholder_; }
  void setPlaceholder(std::optional<std::string> placeholder) { placeholder_ = std::move(placeholder); }
  const Font& font() const { return font_; }
  void setFont(const Font& font) { font_ = font; }
  const std::optional<Color>& textColor() const { return textColor_; }
  void setTextColor(std::optional<Color> color) { textColor_ = std::move(color); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle style) { borderStyle_ = style; }
  // Only a flag: text() returns the plain text whether or not it is set.
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure) { secure_ = secure; }

  const std::shared_ptr<View>& leftView() const { return leftView_; }
  // The field owns the view and also makes it a subview; null takes the current one away.
  void setLeftView(std::shared_ptr<View> view);
  TextFieldViewMode leftViewMode() const { return leftViewMode_; }
  void setLeftViewMode(TextFieldViewMode mode) { leftViewMode_ = mode; }
  const std::shared_ptr<View>& rightView() const { return rightView_; }
  void setRightView(std::shared_ptr<View> view);
  TextFieldViewMode rightViewMode() const { return rightViewMode_; }
  void setRightViewMode(TextFieldViewMode mode) { rightViewMode_ = mode; }
  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; }

  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  TextContentType textContentType() const { return contentType_; }
  void setTextContentType(TextContentType type) { contentType_ = type; }
  AutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
  void setAutocapitalizationType(AutocapitalizationType type) { autocapitalization_ = type; }

  // Selection in UTF-16 units; an empty range is the caret.
  TextRange selectedRange() const { return selection_; }
  // A user move of the caret or selection (clamped); tells the delegate.
  void selectRange(TextRange range);
  // Derived from focus rather than stored, so the two cannot disagree.
  bool isEditing() const { return isFirstResponder(); }

  // User edits. Each returns whether the text changed.
  bool insertText(const std::string& text);
  // Removes the selection if there is one, otherwise the whole character before the caret, which
  // can be two UTF-16 units.
  bool deleteBackward();
  // The return key: asks the delegate, then sends editing-did-end-on-exit when it agrees.
  bool pressReturn();

  // A disabled field refuses focus before the delegate is asked.
  bool canBecomeFirstResponder() const override { return isEnabled(); }
  // Returns true at once when the field already has focus, without asking the delegate or sending
  // events again.
  bool becomeFirstResponder() override;
  // Returns true when there is no focus to give up; false means that the field kept it.
  bool resignFirstResponder() override;

  // Measures the text, or the placeholder while the text is empty, at one line high. Side views
  // and border add nothing.
  Size intrinsicContentSize() const override;

private:
  // The single path for user edits. It returns false only when the delegate refuses, so replacing
  // text with equal text still counts as a change.
  bool replace(TextRange range, const std::string& replacement);

  std::string text_;
  // A missing placeholder and an empty one measure the same, but the getter keeps them apart.
  std::optional<std::string> placeholder_;
  Font font_ = Font::system(17);
  std::optional<Color> textColor_;
  TextAlignment alignment_ = TextAlignment::natural;
  TextBorderStyle borderStyle_ = TextBorderStyle::none;
  bool secure_ = false;
  // Kept beside the subview list so that the setter knows which view to take out when another
  // replaces it.
  std::shared_ptr<View> leftView_;
  std::shared_ptr<View> rightView_;
  TextFieldViewMode leftViewMode_ = TextFieldViewMode::never;
  TextFieldViewMode rightViewMode_ = TextFieldViewMode::never;
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::never;
  KeyboardType keyboardType_ = KeyboardType::default_;
  ReturnKeyType returnKeyType_ = ReturnKeyType::default_;
  TextContentType contentType_ = TextContentType::none;
  AutocapitalizationType autocapitalization_ = AutocapitalizationType::sentences;
  // In UTF-16 units of text_, so code that changes the text has to set this too, or the next edit
  // would use a stale position.
  TextRange selection_;
};

}  // namespace ui
