#pragma once

#include <memory>
#include <string>

#include "platform/ui/Object.hpp"
#include "platform/ui/TextRange.hpp"

namespace ui {

class TextStorage;

enum class TextStorageEditActions : unsigned { none = 0, editedAttributes = 1, editedCharacters = 2 };
template <>
struct IsOptionSet<TextStorageEditActions> : std::true_type {};

class TextStorageDelegate {
public:
  virtual ~TextStorageDelegate() = default;
  // After every edit, by the program or by the user. `editedRange` is the
  // range of the new text; `changeInLength` the change of the length.
  virtual void didProcessEditing(TextStorage& storage, TextStorageEditActions editedMask, TextRange editedRange,
                                 long changeInLength) = 0;
};

// The text behind a text view.
class TextStorage : public Object {
public:
  const std::string& string() const { return text_; }
  std::size_t length() const { return utf16Length(text_); }
  void replaceCharacters(TextRange range, const std::string& replacement);
  void setString(const std::string& text) { replaceCharacters({0, length()}, text); }
  // Reports an attribute-only edit of `range` (text styling lives elsewhere).
  void editAttributes(TextRange range);

  std::shared_ptr<TextStorageDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextStorageDelegate> delegate) { delegate_ = std::move(delegate); }

private:
  std::string text_;
  std::weak_ptr<TextStorageDelegate> delegate_;
};

}  // namespace ui
