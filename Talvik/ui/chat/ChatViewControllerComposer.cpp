/*
 * Runs the composer bar around one text view. Edits reported by the text storage switch the
 * placeholder and the send button, and the constraints then follow which buttons are visible.
 * Sending goes through two timed steps, first a delay before the text is read and then a lock on
 * the button. Keyboard notifications move the toolbar by changing its bottom constraint and
 * animating the layout. The delayed and queued steps hold the screen weakly, so they do nothing
 * once it is gone.
 */
#include <algorithm>

#include "Talvik/ui/chat/ChatViewController.hpp"
#include "Talvik/ui/kit/AttachmentOptions.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "platform/dispatch/Queue.hpp"

// The composer bar: send and attachment buttons, sending, the text view's
// pinning, the keyboard and the tap that closes it.

namespace talvik {

namespace {

std::shared_ptr<ui::Button> makeComposerButton(const std::string& accessibilityLabel, const std::string& imageName,
                                               ui::EdgeInsets imageInsets) {
  auto button = ui::Button::make(ui::ButtonType::system);
  button->setAccessibilityLabel(accessibilityLabel);
  button->setTitle(" ");
  if (auto image = frameworkImage(imageName)) {
    // Template rendering draws the icon in the button's tint colour instead of the image's own
    // colours.
    button->setImage(image->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate));
  }
  button->setImageEdgeInsets(imageInsets);
  // Buttons start hidden; didProcessEditing reveals the send button once there is text.
  button->setHidden(true);
  return button;
}

// Falls back to the default duration when the notification carries none.
double keyboardAnimationDuration(const ui::Notification& notification) {
  const double* duration = notification.value<double>(ui::notifications::keyboardAnimationDurationKey);
  return duration ? *duration : ChatViewController::keyboardDefaultDuration;
}

// Exactly one constraint of a pair is active; the other goes first.
void pin(const std::shared_ptr<ui::LayoutConstraint>& active, const std::shared_ptr<ui::LayoutConstraint>& inactive) {
  // With both active at once, the pair could conflict during layout. The null checks allow a call
  // before the constraints have been created.
  if (inactive) inactive->setActive(false);
  if (active) active->setActive(true);
}

}  // namespace

const std::shared_ptr<ui::Button>& ChatViewController::submitButton() {
  if (!submitButton_) submitButton_ = makeComposerButton("Send", "icon_send", {0, 12, 0, 20});
  return submitButton_;
}

// Created on first use together with its action, so the action is attached once. The send button
// differs: its action is attached in setupSendAction.
const std::shared_ptr<ui::Button>& ChatViewController::attachmentButton() {
  if (!attachmentButton_) {
    attachmentButton_ = makeComposerButton("Attach", "icon_attachment", {0, 12, 0, 12});
    setAction(*attachmentButton_, ui::ControlEvents::touchUpInside, [weak = ui::Weak<ChatViewController>(this)] {
      if (auto* screen = weak.get()) screen->didPressAttachmentButton();
    });
  }
  return attachmentButton_;
}

void ChatViewController::setupSendAction() {
  const auto& button = submitButton();
  // Clears earlier handlers, so that calling this setup twice does not make one tap send twice.
  removeAllEventHandlers(*button);
  setAction(*button, ui::ControlEvents::primaryActionTriggered, [weak = weakSelf()] {
    if (auto screen = weak.lock()) screen->didPressSendMessage();
  });
  // Command and Return trigger the same sending path as the button. The method is given by name as
  // a string, so renaming it means changing this line too.
  addKeyCommand({"Send message", "\r", ui::KeyModifierFlags::command, "didPressSendMessage", "Send message"});
  // From here on, text edits reach didProcessEditing, which the placeholder and the send button
  // depend on.
  inputTextView_->setEditingDelegate(std::static_pointer_cast<ui::TextStorageDelegate>(self()));
}

// The typing indicator appears at once, while the text is read only when the delay ends, so it is
// the content at that moment that gets sent.
void ChatViewController::didPressSendMessage() {
  showTypingIndicator(true);
  platform::dispatch::Queue::main()->asyncAfter(platform::dispatch::seconds(sendDelay), [weak = weakSelf()] {
    if (auto screen = weak.lock()) screen->sendCurrentText();
  });
}

void ChatViewController::sendCurrentText() {
  if (presenter_) presenter_->sendMessage(inputTextView_->text());
  // Disabled for the lock time, so a quick second tap after sending does not send again.
  submitButton()->setEnabled(false);
  platform::dispatch::Queue::main()->asyncAfter(platform::dispatch::seconds(sendButtonLockTime), [weak = weakSelf()] {
    if (auto screen = weak.lock()) screen->submitButton()->setEnabled(true);
  });
}

void ChatViewController::didProcessEditing(ui::TextStorage& storage, ui::TextStorageEditActions editedMask,
                                           ui::TextRange, long) {
  // Changes to attributes alone leave the text as it was, so there is nothing to update.
  if ((editedMask & ui::TextStorageEditActions::editedCharacters) == ui::TextStorageEditActions::none) return;
  const bool empty = storage.string().empty();
  inputTextView_->inputPlaceholderLabel()->setHidden(!empty);
  submitButton()->setHidden(empty);
  // Must follow the visibility change above, because the constraints are chosen from isHidden.
  // Deleting the last character shows the placeholder, hides the send button and pins the text
  // view to the edge.
  updateInputConstraints();
}

// The two sides are decided separately. With the attachment button hidden and the send button
// visible, the text view is pinned to the left edge and to the send button.
void ChatViewController::updateInputConstraints() {
  if (attachmentButton()->isHidden()) {
    pin(pinInputViewToLeftEdge_, pinInputViewToAttachmentButton_);
  } else {
    pin(pinInputViewToAttachmentButton_, pinInputViewToLeftEdge_);
  }
  if (submitButton()->isHidden()) {
    pin(pinInputViewToEdge_, pinInputViewToSubmitButton_);
  } else {
    pin(pinInputViewToSubmitButton_, pinInputViewToEdge_);
  }
}

void ChatViewController::didPressAttachmentButton() {
  std::weak_ptr<ChatViewController> weak = weakSelf();
  // Wraps a member function in a callback that holds the screen weakly, so an option chosen after
  // the chat has closed does nothing.
  auto onScreen = [weak](void (ChatViewController::*step)()) {
    return [weak, step] {
      if (auto screen = weak.lock()) ((*screen).*step)();
    };
  };
  showAttachmentOptions(self(), inputTextView_, true, onScreen(&ChatViewController::presentCamera),
                        onScreen(&ChatViewController::presentPhotoLibraryPicker),
                        onScreen(&ChatViewController::presentDocumentPicker));
}

// Keyboard ----------------------------------------------------------------------

void ChatViewController::registerKeyboardObservers() {
  // Makes repeated registration harmless; otherwise each keyboard notification could be handled
  // more than once.
  removeKeyboardObservers();
  auto center = ui::NotificationCenter::defaultCenter();
  auto screen = self();
  center->addObserver(screen, &ChatViewController::keyboardWillShow, ui::notifications::keyboardWillShow);
  center->addObserver(screen, &ChatViewController::keyboardWillHide, ui::notifications::keyboardWillHide);
}

void ChatViewController::removeKeyboardObservers() {
  auto center = ui::NotificationCenter::defaultCenter();
  center->removeObserver(this, ui::notifications::keyboardWillShow);
  center->removeObserver(this, ui::notifications::keyboardWillHide);
}

void ChatViewController::keyboardWillShow(const ui::Notification& notification) {
  const ui::Rect* endFrame = notification.value<ui::Rect>(ui::notifications::keyboardFrameEndKey);
  if (!endFrame || !toolbarBottomConstraint_) return;
  const auto& root = view();
  // The keyboard frame is converted to the root view's coordinates, and a top above the view
  // counts as 0, which limits how far the toolbar can rise.
  const double top = std::max(root->convertRectFrom(*endFrame, nullptr).origin.y, 0.0);
  // Negative values lift the toolbar. With a view height of 800, a keyboard top at 500 and a
  // bottom inset of 34, the constant becomes -(800 - 500 - 34) = -266.
  toolbarBottomConstraint_->setConstant(-(root->bounds().size.height - top - root->safeAreaInsets().bottom));
  const double duration = keyboardAnimationDuration(notification);
  platform::dispatch::Queue::main()->async([weak = weakSelf(), duration] {
    ui::View::animate(duration, [weak] {
      auto screen = weak.lock();
      if (!screen) return;
      // The constant has already changed, so laying out inside the animation is what makes the
      // toolbar glide. Scrolling comes after it, to work with the new layout.
      screen->view()->layoutIfNeeded();
      screen->scrollToBottom(false);
    });
  });
}

void ChatViewController::keyboardWillHide(const ui::Notification& notification) {
  // Returns to the fixed resting offset, so the keyboard frame is not needed here.
  if (toolbarBottomConstraint_) toolbarBottomConstraint_->setConstant(restingToolbarOffset);
  const double duration = keyboardAnimationDuration(notification);
  platform::dispatch::Queue::main()->async([weak = weakSelf(), duration] {
    ui::View::animate(duration, [weak] {
      if (auto screen = weak.lock()) screen->view()->layoutIfNeeded();
    });
  });
}

void ChatViewController::handleTableViewTap() { view()->endEditing(true); }

}  // namespace talvik
