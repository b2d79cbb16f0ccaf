/*
 * Implements a text input that grows with its content up to a maximum height and scrolls beyond
 * it. The constructor sets up the placeholder, the theme's colours and two triggers: edits of the
 * text storage, seen by StorageWatcher, and the text-change notification. Both lead to
 * updateHeight, the one place that switches between growing and scrolling.
 */
#include "Talvik/ui/chat/InputTextView.hpp"

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/app/Layer.hpp"

namespace talvik {

// Occupies the text storage's delegate slot for the height updates and passes each edit on. An
// outside delegate has to be set with setEditingDelegate, since putting it on the storage directly
// would replace this watcher.
class InputTextView::StorageWatcher : public ui::TextStorageDelegate {
public:
  explicit StorageWatcher(InputTextView& view) : view_(&view, view.lifetime()) {}

  void didProcessEditing(ui::TextStorage& storage, ui::TextStorageEditActions editedMask, ui::TextRange editedRange,
                         long changeInLength) override {
    // The outside delegate goes first, so the height is measured after it has reacted to the edit.
    if (auto delegate = forward.lock()) delegate->didProcessEditing(storage, editedMask, editedRange, changeInLength);
    if (auto* view = view_.get()) view->updateHeight();
  }

  // Not kept alive from here: once the delegate is gone, edits are simply no longer forwarded.
  std::weak_ptr<ui::TextStorageDelegate> forward;

private:
  ui::Weak<InputTextView> view_;
};

std::shared_ptr<InputTextView> InputTextView::make(ui::Rect frame) { return std::make_shared<InputTextView>(frame); }

InputTextView::InputTextView(ui::Rect frame) : ui::TextView(frame), inputPlaceholderLabel_(ui::Label::make()) {
  auto theme = ThemeManager::shared()->currentTheme();
  if (auto colour = theme->inputText()) inputPlaceholderLabel_->setTextColor(colour->withAlpha(0.6));
  inputPlaceholderLabel_->setUserInteractionEnabled(false);
  setupView();
}

void InputTextView::setupView() {
  inputPlaceholderLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(inputPlaceholderLabel_);
  setupConstraints();
  placeholderText_ = localizedText(LocalizationKey::placeholder);
  inputPlaceholderLabel_->setText(placeholderText_);
  setFont(ui::Font::system(16));
  auto theme = ThemeManager::shared()->currentTheme();
  setBackgroundColor(theme->inputBackground());
  setTextColor(theme->inputText());
  setTintColor(theme->inputCursor());
  layer()->setCornerRadius(18);
  setTextContainerInset({9, 14, 9, 14});
  setScrollEnabled(false);

  storageWatcher_ = std::make_shared<StorageWatcher>(*this);
  textStorage()->setDelegate(storageWatcher_);
  // No object filter: another text view's change re-evaluates the composer too.
  ui::Weak<InputTextView> weak(this);
  textChangeToken_ = ui::NotificationCenter::defaultCenter()->addObserver(ui::notifications::textViewTextDidChange,
                                                                          nullptr, platform::dispatch::Queue::main(),
                                                                          [weak](const ui::Notification&) {
                                                                            if (auto* view = weak.get())
                                                                              view->updateHeight();
                                                                          });
}

void InputTextView::setupConstraints() {
  // Created but left inactive, because an active one would hold even an empty input at the full
  // height. updateHeight turns it on.
  heightConstraint_ = heightAnchor().equalToConstant(maxHeight_);
  ui::LayoutConstraint::activate({
      inputPlaceholderLabel_->centerYAnchor().equalTo(centerYAnchor()),
      inputPlaceholderLabel_->leadingAnchor().equalTo(leadingAnchor(), 18),
      inputPlaceholderLabel_->trailingAnchor().equalTo(trailingAnchor(), -10),
  });
}

// Were maxHeight_ 100, a content height of 80 or exactly 100 would leave the view free to size
// itself, while 130 would pin it to 100 and turn scrolling on.
void InputTextView::updateHeight() {
  const bool tooTall = contentSize().height > maxHeight_;
  if (heightConstraint_) heightConstraint_->setActive(tooTall);
  setScrollEnabled(tooTall);
  // Makes layout ask for the size again, which the growing state depends on.
  invalidateIntrinsicContentSize();
}

void InputTextView::setEditingDelegate(std::weak_ptr<ui::TextStorageDelegate> delegate) {
  if (storageWatcher_) storageWatcher_->forward = std::move(delegate);
}

}  // namespace talvik
