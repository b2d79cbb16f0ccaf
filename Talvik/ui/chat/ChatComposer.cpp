/*
 * Runs the input bar under the chat table. Edits show or hide the send button, and button
 * visibility decides which constraints hold the text view's two sides. A press shows the typing
 * indicator, sends the text after a short delay and then locks the button for a moment. Keyboard
 * notifications move the bar's bottom constraint and animate the new layout. Call install before
 * activateConstraints, since the constraints need the views in one hierarchy; the object must be
 * owned by a shared_ptr, as its callbacks take weak references to it.
 */
#include "Talvik/ui/chat/ChatComposer.hpp"

#include <algorithm>

#include "Talvik/core/MainQueueStep.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "Talvik/ui/kit/MadeOnce.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"

namespace talvik {

namespace {

std::shared_ptr<ui::Button> makeComposerButton(const std::string& accessibilityLabel, const std::string& imageName,
                                               ui::EdgeInsets imageInsets) {
  auto button = ui::Button::make(ui::ButtonType::system);
  button->setAccessibilityLabel(accessibilityLabel);
  button->setTitle(" ");
  if (auto image = frameworkImage(imageName)) {
    button->setImage(image->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate));
  }
  button->setImageEdgeInsets(imageInsets);
  // Hidden to agree with activateConstraints, which first pins the text view to the bar's edges
  // rather than to the buttons.
  button->setHidden(true);
  return button;
}

// Falls back to 0.25 seconds when the notification carries no duration.
double keyboardAnimationDuration(const ui::Notification& notification) {
  const double* duration = notification.value<double>(ui::notifications::keyboardAnimationDurationKey);
  return duration ? *duration : ChatComposer::keyboardDefaultDuration;
}

// Exactly one constraint of a pair is active; the other goes first.
void pin(const std::shared_ptr<ui::LayoutConstraint>& active, const std::shared_ptr<ui::LayoutConstraint>& inactive) {
  // With both active for a moment, one side of the text view would be held at two positions and
  // the layout would conflict. Null is skipped, so edits and visibility changes that come before
  // activateConstraints do no harm.
  if (inactive) inactive->setActive(false);
  if (active) active->setActive(true);
}

}  // namespace

std::shared_ptr<ChatComposer> ChatComposer::make(Environment environment) {
  return std::make_shared<ChatComposer>(std::move(environment));
}

ChatComposer::ChatComposer(Environment environment)
    : env_(std::move(environment)), inputTextView_(InputTextView::make()) {}

// Views made on first use -----------------------------------------------------

const std::shared_ptr<ui::View>& ChatComposer::toolbarView() {
  return madeOnce(toolbarView_, [&](ui::View& toolbarView) { toolbarView.setBackgroundColor(env_.background()); });
}

const std::shared_ptr<ui::View>& ChatComposer::toolbarBorder() {
  return madeOnce(toolbarBorder_, [&](ui::View& toolbarBorder) {
    toolbarBorder.setBackgroundColor(ui::Color::black().withAlpha(0.1));
    toolbarBorder.setUserInteractionEnabled(false);
  });
}

const std::shared_ptr<ui::Button>& ChatComposer::submitButton() {
  // Comes without an action; setupSendAction attaches it once the screen is known.
  if (!submitButton_) submitButton_ = makeComposerButton("Send", "icon_send", {0, 12, 0, 20});
  return submitButton_;
}

const std::shared_ptr<ui::Button>& ChatComposer::attachmentButton() {
  if (!attachmentButton_) {
    attachmentButton_ = makeComposerButton("Attach", "icon_attachment", {0, 12, 0, 12});
    // Captures a copy of the callback rather than the composer, so the button it owns does not
    // refer back to it. An empty callback makes the tap do nothing.
    setAction(*attachmentButton_, ui::ControlEvents::touchUpInside, [attachmentPressed = env_.attachmentPressed] {
      if (attachmentPressed) attachmentPressed();
    });
  }
  return attachmentButton_;
}

// Layout ----------------------------------------------------------------------

void ChatComposer::install(ui::View& root) {
  addConstrainedSubviews(root, {toolbarView()});
  addConstrainedSubviews(*toolbarView(), {inputTextView_, submitButton(), attachmentButton(), toolbarBorder()});
}

// Meant to run once: a second call would build new constraints while the earlier ones stay active.
// The bar has no height of its own; it is the text view's height plus 16 above and below. Its top
// is tied to the table's bottom, so raising the bar also raises the end of the table.
void ChatComposer::activateConstraints(const std::shared_ptr<ui::View>& root,
                                       const std::shared_ptr<ui::TableView>& table) {
  const auto& safeArea = root->safeAreaLayoutGuide();
  const auto& bar = toolbarView();
  const auto& text = inputTextView_;
  const auto& send = submitButton();
  const auto& attach = attachmentButton();
  const auto& border = toolbarBorder();

  toolbarBottomConstraint_ = bar->bottomAnchor().equalTo(safeArea->bottomAnchor(), restingToolbarOffset);
  // Two alternatives for each side of the text view. They are only built here; one per side is
  // activated at the end, and updateInputConstraints swaps them later.
  pinInputViewToSubmitButton_ = text->trailingAnchor().equalTo(send->leadingAnchor());
  pinInputViewToEdge_ = text->trailingAnchor().equalTo(bar->trailingAnchor(), -20);
  pinInputViewToAttachmentButton_ = text->leadingAnchor().equalTo(attach->trailingAnchor());
  pinInputViewToLeftEdge_ = text->leadingAnchor().equalTo(bar->leadingAnchor(), 20);

  fixSize(*send, 62, 40);
  fixSize(*attach, 50, 40);
  ui::LayoutConstraint::activate({
      toolbarBottomConstraint_,
      bar->topAnchor().equalTo(table->bottomAnchor()),
      bar->widthAnchor().equalTo(root->widthAnchor()),
      bar->centerXAnchor().equalTo(root->centerXAnchor()),
      text->topAnchor().equalTo(bar->topAnchor(), 16),
      text->bottomAnchor().equalTo(bar->bottomAnchor(), -16),
      text->centerYAnchor().equalTo(bar->centerYAnchor()),
      send->bottomAnchor().equalTo(text->bottomAnchor()),
      send->trailingAnchor().equalTo(bar->trailingAnchor()),
      attach->bottomAnchor().equalTo(text->bottomAnchor()),
      attach->leadingAnchor().equalTo(bar->leadingAnchor(), 20),
      border->topAnchor().equalTo(bar->topAnchor()),
      border->widthAnchor().equalTo(bar->widthAnchor()),
      border->heightAnchor().equalToConstant(1),
      border->centerXAnchor().equalTo(bar->centerXAnchor()),
  });
  // Both buttons start hidden: the text view spans the bar.
  ui::LayoutConstraint::activate({pinInputViewToLeftEdge_, pinInputViewToEdge_});
}

// Reads the buttons' hidden flags, so it must run after any change to them. In a bar 390 wide with
// both buttons hidden, the text view spans 20 to 370. A visible attachment button moves the start
// to 20 + 50 = 70, and a visible send button moves the end to 390 - 62 = 328.
void ChatComposer::updateInputConstraints() {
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

void ChatComposer::setAttachmentsSupported(bool supported) {
  attachmentButton()->setHidden(!supported);
  updateInputConstraints();
}

// Sending ---------------------------------------------------------------------

void ChatComposer::setupSendAction(ui::ViewController& screen, std::weak_ptr<ui::TextStorageDelegate> editing) {
  const auto& button = submitButton();
  // Clears earlier handlers so that setting up again does not make one press send twice.
  removeAllEventHandlers(*button);
  // Weak because the composer owns the button; a strong capture would form a cycle and keep both
  // alive.
  setAction(*button, ui::ControlEvents::primaryActionTriggered, [weak = weak_from_this()] {
    if (auto composer = weak.lock()) composer->didPressSendMessage();
  });
  screen.addKeyCommand({"Send message", "\r", ui::KeyModifierFlags::command, "didPressSendMessage", "Send message"});
  inputTextView_->setEditingDelegate(std::move(editing));
}

// The indicator goes up first and the text is read only 0.05 seconds later, so an edit made in
// between is still part of what is sent. If the composer is gone by then, nothing is sent.
void ChatComposer::didPressSendMessage() {
  env_.showTypingIndicator(true);
  onMainWhileAlive(shared_from_this(), sendDelay, [](ChatComposer& composer) { composer.sendCurrentText(); });
}

void ChatComposer::sendCurrentText() {
  env_.send(inputTextView_->text());
  // Locked from the moment of sending: for a press at 0 the text goes out at 0.05 and the button
  // is enabled again at about 0.85 seconds.
  submitButton()->setEnabled(false);
  onMainWhileAlive(shared_from_this(), sendButtonLockTime,
                   [](ChatComposer& composer) { composer.submitButton()->setEnabled(true); });
}

void ChatComposer::didProcessEditing(ui::TextStorage& storage, ui::TextStorageEditActions editedMask) {
  // Attribute-only changes, such as restyling, cannot make the text empty or non-empty, so they
  // are ignored.
  if ((editedMask & ui::TextStorageEditActions::editedCharacters) == ui::TextStorageEditActions::none) return;
  const bool empty = storage.string().empty();
  inputTextView_->inputPlaceholderLabel()->setHidden(!empty);
  // Must precede updateInputConstraints, which reads this flag. Text made up only of spaces counts
  // as non-empty and shows the button.
  submitButton()->setHidden(empty);
  updateInputConstraints();
}

// Keyboard ----------------------------------------------------------------------

void ChatComposer::observeKeyboard(const std::shared_ptr<void>& screen) {
  // Drops the earlier pair first; otherwise each keyboard event would be handled once per
  // registration.
  stopObservingKeyboard(screen.get());
  auto center = ui::NotificationCenter::defaultCenter();
  using Step = void (ChatComposer::*)(const ui::Notification&);
  // Wraps a member function in a handler that does nothing once the composer is gone, so a screen
  // that outlives it can keep its observers.
  auto forward = [weak = weak_from_this()](Step step) {
    return [weak, step](const ui::Notification& notification) {
      if (auto composer = weak.lock()) ((*composer).*step)(notification);
    };
  };
  center->addObserver(screen, forward(&ChatComposer::keyboardWillShow), ui::notifications::keyboardWillShow);
  center->addObserver(screen, forward(&ChatComposer::keyboardWillHide), ui::notifications::keyboardWillHide);
}

void ChatComposer::stopObservingKeyboard(const void* screen) {
  auto center = ui::NotificationCenter::defaultCenter();
  center->removeObserver(screen, ui::notifications::keyboardWillShow);
  center->removeObserver(screen, ui::notifications::keyboardWillHide);
}

void ChatComposer::keyboardWillShow(const ui::Notification& notification) {
  const ui::Rect* endFrame = notification.value<ui::Rect>(ui::notifications::keyboardFrameEndKey);
  auto root = env_.screenView();
  // No end frame, no constraints yet or no loaded view: the bar stays where it is.
  if (!endFrame || !toolbarBottomConstraint_ || !root) return;
  // Brings the keyboard's top edge into the root view's coordinates and clamps it at 0, so a frame
  // starting above the view cannot push the bar past its top.
  const double top = std::max(root->convertRectFrom(*endFrame, nullptr).origin.y, 0.0);
  // The constraint counts from the safe area's bottom, so that inset is taken off. With a height
  // of 844, an inset of 34 and the keyboard's top at 508, the constant is -(844 - 508 - 34) =
  // -302, which puts the bar's bottom at 810 - 302 = 508, right on the keyboard.
  toolbarBottomConstraint_->setConstant(-(root->bounds().size.height - top - root->safeAreaInsets().bottom));
  animateLayout(keyboardAnimationDuration(notification), true);
}

void ChatComposer::keyboardWillHide(const ui::Notification& notification) {
  if (toolbarBottomConstraint_) toolbarBottomConstraint_->setConstant(restingToolbarOffset);
  animateLayout(keyboardAnimationDuration(notification), false);
}

// Callers set the constraint's constant first; the layout pass inside the animation block is what
// makes the bar glide to it. Showing the keyboard also scrolls, because the raised bar shortens
// the visible table; hiding it does not.
void ChatComposer::animateLayout(double duration, bool thenScroll) {
  onMainWhileAlive(shared_from_this(), 0, [duration, thenScroll](ChatComposer& composer) {
    ui::View::animate(duration, [weak = composer.weak_from_this(), thenScroll] {
      // Checked again here, since the composer or the screen's view may be gone when the block
      // runs.
      auto alive = weak.lock();
      auto root = alive ? alive->env_.screenView() : nullptr;
      if (!root) return;
      root->layoutIfNeeded();
      if (thenScroll) alive->env_.scrollToBottom(false);
    });
  });
}

}  // namespace talvik
