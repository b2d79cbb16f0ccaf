#pragma once

#include <memory>
#include <string>

#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/text/TextStorage.hpp"
#include "platform/ui/text/TextView.hpp"

namespace talvik {

// The composer's text field: a themed, multi-line text view with a
// placeholder that grows with its text up to maxHeight and then scrolls.
class InputTextView : public ui::TextView {
public:
  static constexpr double defaultMaxHeight = 160.0;

  static std::shared_ptr<InputTextView> make(ui::Rect frame = {});
  explicit InputTextView(ui::Rect frame = {});
  std::string typeName() const override { return "InputTextView"; }

  const std::shared_ptr<ui::Label>& inputPlaceholderLabel() const { return inputPlaceholderLabel_; }
  const std::string& placeholderText() const { return placeholderText_; }
  double maxHeight() const { return maxHeight_; }
  const std::shared_ptr<ui::LayoutConstraint>& heightConstraint() const { return heightConstraint_; }

  // Pins the height at maxHeight and scrolls while the text is taller.
  void updateHeight();

  // Who hears the edits of the text storage (the chat screen). The view keeps
  // the storage's own delegate slot, so that text set by the program, which
  // posts no did-change notification, re-evaluates the height too.
  void setEditingDelegate(std::weak_ptr<ui::TextStorageDelegate> delegate);

private:
  class StorageWatcher;

  void setupView();
  void setupConstraints();

  std::shared_ptr<ui::Label> inputPlaceholderLabel_;
  std::string placeholderText_ = "Ask me a question";
  double maxHeight_ = defaultMaxHeight;
  std::shared_ptr<ui::LayoutConstraint> heightConstraint_;
  std::shared_ptr<StorageWatcher> storageWatcher_;
  std::shared_ptr<ui::NotificationToken> textChangeToken_;  // the observation ends with it
};

}  // namespace talvik
