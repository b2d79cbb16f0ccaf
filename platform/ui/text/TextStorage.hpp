#pragma once

#include <memory>
#include <string>

#include "platform/ui/text/AttributedString.hpp"
#include "platform/graphics/Object.hpp"
#include "platform/ui/app/WeakDelegate.hpp"
#include "platform/ui/text/TextRange.hpp"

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

// The attributed text behind a text view.
class TextStorage : public Object, public WeakDelegate<TextStorageDelegate> {
public:
  const std::string& string() const { return text_.string(); }
  const AttributedString& attributedString() const { return text_; }
  std::size_t length() const { return text_.length(); }
  // New text takes the attributes around it.
  void replaceCharacters(TextRange range, const std::string& replacement);
  // The whole text, without attributes.
  void setString(const std::string& text);
  // Replaces text and attributes; reported as one edit of both.
  void setAttributedString(AttributedString text);
  void addAttribute(AttributeKey key, AttributeValue value, TextRange range);
  void removeAttribute(AttributeKey key, TextRange range);
  // Reports an attribute-only edit of `range`.
  void editAttributes(TextRange range);

private:
  void report(TextStorageEditActions actions, TextRange editedRange, long changeInLength);

  AttributedString text_;
};

}  // namespace ui
