/*
 * Shows the hand-over state in a label and a button, and turns taps on the button into leaving the
 * queue or asking to end the hand-over. The owner sets handoverState and agentName and then calls
 * updateContent(); buttonTapped() picks its action from the same state. Leaving the queue goes
 * through a one-shot timer: while the countdown runs, both timer and leaveHandoverQueueInProgress
 * are set, and once the request is sent only the flag is. A second tap or a failed request puts
 * the saved texts back. The closures given to the button, the timer and the request hold the view
 * weakly.
 */
#include "Talvik/ui/kit/HandoverStateView.hpp"

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/ui/kit/ConfirmationWindow.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/text/AttributedString.hpp"

namespace talvik {

HandoverStateView::HandoverStateView(ChatContext chat, ui::Rect frame)
    : StatusBarProtocol(frame), chat_(std::move(chat)) {
  setupButtonAction();
}

const std::shared_ptr<ui::Label>& HandoverStateView::infoLabel() {
  if (!infoLabel_) infoLabel_ = makeInfoLabel("", ThemeManager::shared()->currentTheme()->navBarText());
  return infoLabel_;
}

const std::shared_ptr<ui::Button>& HandoverStateView::buttonAction() {
  if (!buttonAction_) {
    buttonAction_ = ui::Button::make(ui::ButtonType::custom);
    buttonAction_->setTitleColor(ThemeManager::shared()->currentTheme()->navBarText());
    buttonAction_->setTitle("");
    buttonAction_->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  return buttonAction_;
}

void HandoverStateView::setupButtonAction() {
  setBackgroundColor(ThemeManager::shared()->currentTheme()->navBarBackground());
  setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(infoLabel());
  addSubview(buttonAction());
  // Both subviews must be added before this: the constraints tie them to this view, and
  // setupConstraints() uses the fields that infoLabel() and buttonAction() have just filled.
  setupConstraints();
  setAction(*buttonAction_, ui::ControlEvents::touchUpInside, [weakSelf = ui::Weak<HandoverStateView>(this)] {
    if (auto self = weakSelf.lock()) self->buttonTapped();
  });
}

void HandoverStateView::setupConstraints() {
  ui::LayoutConstraint::activate({
      infoLabel_->topAnchor().equalTo(topAnchor(), 10),
      infoLabel_->bottomAnchor().equalTo(bottomAnchor(), -10),
      infoLabel_->leadingAnchor().equalTo(leadingAnchor(), 16),
      infoLabel_->trailingAnchor().equalTo(buttonAction_->leadingAnchor(), -16),
      buttonAction_->topAnchor().equalTo(topAnchor(), 10),
      buttonAction_->bottomAnchor().equalTo(bottomAnchor(), -10),
      buttonAction_->trailingAnchor().equalTo(trailingAnchor(), -16),
  });
}

void HandoverStateView::setButtonTitle(std::optional<std::string> title) {
  // Cleared first because updateButtonTitle() returns early when there is no title, which would
  // otherwise leave the previous underlined title on the button.
  buttonAction()->setAttributedTitle(std::nullopt);
  buttonAction_->setTitle(std::move(title));
  updateButtonTitle();
}

void HandoverStateView::updateContent() {
  // A state that was never set is shown like none.
  switch (handoverState.value_or(HandoverState::none)) {
    case HandoverState::requested:
      infoLabel()->setText(localizedText(LocalizationKey::handoverQueueText));
      setButtonTitle(localizedText(LocalizationKey::handoverQueueLink));
      break;
    case HandoverState::started:
      // Once an agent has taken over, a countdown left running would still send the leave request.
      cancelLeavingQueue();
      infoLabel()->setText(localizedText(LocalizationKey::chattingWithAgentText) + " " + agentName.value_or("Human"));
      setButtonTitle(localizedText(LocalizationKey::userEndHandoverButtonText));
      break;
    case HandoverState::none:
    case HandoverState::ended:
      // Out of the queue: a countdown or leave still pending has nothing left to do.
      cancelLeavingQueue();
      infoLabel()->setText("");
      break;
  }
}

void HandoverStateView::updateButtonTitle() {
  auto title = buttonAction()->title(ui::ControlState::normal);
  if (!title) return;
  buttonAction_->setAttributedTitle(ui::AttributedString(*title, {{ui::AttributeKey::underlineStyle, 1}}));
}

void HandoverStateView::buttonTapped() {
  if (!handoverState) return;
  switch (*handoverState) {
    case HandoverState::started: confirmEndingHandover(); break;
    case HandoverState::requested:
      if (leaveHandoverQueueInProgress)
        undoLeavingQueue();
      else
        startLeavingQueue();
      break;
    case HandoverState::none:
    case HandoverState::ended: break;
  }
}

void HandoverStateView::confirmEndingHandover() {
  ui::Application::shared().sendAction("resignFirstResponder");
  ConfirmationWindow::show(ui::Image::systemSymbol("rectangle.portrait.and.arrow.right"),
                           localizedText(LocalizationKey::userEndHandoverModalTitleText),
                           localizedText(LocalizationKey::userEndHandoverModalDescriptionText),
                           localizedText(LocalizationKey::userEndHandoverButtonText),
                           localizedText(LocalizationKey::cancelButton), [client = chat_.client](bool confirmed) {
                             if (!confirmed) return;
                             if (auto chat = client()) (void)chat->endHandover();
                           });
}

void HandoverStateView::startLeavingQueue() {
  // The texts are saved before they are overwritten, since undoLeavingQueue() puts back exactly
  // these.
  originalTitle = infoLabel()->text();
  originalButtonTitle = buttonAction()->title(ui::ControlState::normal);
  infoLabel_->setText(localizedText(LocalizationKey::leaveQueueText));
  setButtonTitle(localizedText(LocalizationKey::leaveQueueLink));
  timer = platform::dispatch::Timer::once(leaveQueueDelay, [weakSelf = ui::Weak<HandoverStateView>(this)] {
    auto self = weakSelf.lock();
    if (!self) return;
    // Cleared before the request goes out: leaveRequestFailed() takes a set timer for a new
    // countdown and would ignore the failure, including the immediate one when there is no client.
    self->timer.reset();
    self->sendLeaveRequest();
  });
  leaveHandoverQueueInProgress = true;
}

// The countdown stays "in progress" while the request runs, so a tap meanwhile
// only restores the queue texts. A leave that fails leaves the user in the
// queue, and the banner says so again.
void HandoverStateView::sendLeaveRequest() {
  auto client = chat_.client();
  if (!client) {
    leaveRequestFailed();
    return;
  }
  // Only a failure is handled here; after a success the leaving texts stay until updateContent()
  // or another tap changes them.
  client->leaveHandoverQueue().whenRejected(platform::dispatch::Queue::main(),
                                            [weakSelf = ui::Weak<HandoverStateView>(this)](const Error&) {
                                              if (auto self = weakSelf.lock()) self->leaveRequestFailed();
                                            });
}

void HandoverStateView::leaveRequestFailed() {
  // A tap after the request went out may have undone it already, or started a new countdown.
  if (!leaveHandoverQueueInProgress || timer) return;
  undoLeavingQueue();
}

void HandoverStateView::cancelLeavingQueue() {
  // Invalidating stops a pending countdown from firing. With no timer this only clears the flag,
  // so updateContent() can call it whether or not the user was leaving.
  if (timer) timer->invalidate();
  timer.reset();
  leaveHandoverQueueInProgress = false;
}

void HandoverStateView::undoLeavingQueue() {
  infoLabel()->setText(originalTitle.value_or(""));
  setButtonTitle(originalButtonTitle);
  cancelLeavingQueue();
}

}  // namespace talvik
