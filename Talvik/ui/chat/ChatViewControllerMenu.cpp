/*
 * Builds the chat screen's navigation bar and decides how a chat is ended from its menu.
 * setupNavigationBar turns the entries of makeMenuActions into platform actions, whose handlers
 * lead back to openSettings and cancelChat. cancelChat either ends the chat at once or shows one
 * of two questionnaires, depending on the message count, the configured forms, the handover state
 * and what was shown before. Both ways meet in endChatAndDismiss, which a questionnaire gets as
 * its first callback.
 */
#include <algorithm>

#include "Talvik/api/ConfigService.hpp"
#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/Resolver.hpp"
#include "Talvik/model/settings/FeedbackForm.hpp"
#include "Talvik/ui/chat/ChatNavigation.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "platform/ui/BarButtonItem.hpp"
#include "platform/ui/NavigationItem.hpp"

// The navigation bar's Menu and Close items, the menu's entries, and ending
// the chat with or without a feedback questionnaire first.

namespace talvik {

namespace {

// Empty while no config is loaded or the config has no feedback settings, so callers treat both
// like a form that is not configured.
std::optional<FeedbackForm> feedbackFormFor(TriggerType trigger) {
  auto config = ConfigService::config();
  if (!config || !config->settings.feedbackSettings) return std::nullopt;
  return FeedbackForm::find(trigger, std::nullopt, *config->settings.feedbackSettings);
}

// Without a navigation layer this returns silently and neither callback runs. A caller that relies
// on a callback to end the chat must check for the layer itself, as cancelChat does.
void showFeedbackForm(TriggerType trigger, std::function<void()> first, std::function<void()> second) {
  if (auto navigation = ChatNavigation::shared()) navigation->showFeedbackForm(trigger, std::move(first), std::move(second));
}

// A takeover that has already ended counts as much as one that has only started. An empty list
// gives false.
bool takeoverSeen(const MessageList& messages) {
  return std::any_of(messages.begin(), messages.end(), [](const std::shared_ptr<ChatMessage>& message) {
    return message->systemDialogueCategory == SystemDialogueCategoryType::takeover &&
           (message->systemDialogueMessageType == SystemDialogueMessageType::start ||
            message->systemDialogueMessageType == SystemDialogueMessageType::end);
  });
}

}  // namespace

std::vector<MenuAction> ChatViewController::makeMenuActions() {
  // The handlers end up in the menu held by this controller's own navigation item, so a strong
  // capture would keep the screen alive through itself.
  std::weak_ptr<ChatViewController> weak = weakSelf();
  std::vector<MenuAction> actions{
      {localizedText(LocalizationKey::settingsButton), ui::AlertActionStyle::default_,
       [weak] {
         if (auto screen = weak.lock()) screen->openSettings();
       }},
      {localizedText(LocalizationKey::cancelChatButton), ui::AlertActionStyle::destructive,
       [weak] {
         if (auto screen = weak.lock()) screen->cancelChat();
       }},
  };
  // Settings and cancel are offered everywhere; the entries added below exist only in the "local"
  // environment. They capture nothing, since they work on shared objects and not on this screen.
  if (Config::whereami() != "local") return actions;
  actions.push_back({"Show Feedback form", ui::AlertActionStyle::default_,
                     [] { showFeedbackForm(TriggerType::botConversation, nullptr, nullptr); }});
  actions.push_back({"Trigger form dialogue", ui::AlertActionStyle::default_, [] {
                       if (auto client = TalvikChatClient::shared()) client->requestTriggerDialogue(debugFormDialogueId);
                     }});
  actions.push_back({"disconnect pusher", ui::AlertActionStyle::default_, [] {
                       // The client may not be started in this process: then there is nothing to close.
                       auto client = Resolver::shared().resolveOptional<TalvikChatClient>();
                       if (!client) return;
                       if (auto socket = client->pusherSocket()) socket->disconnect();
                     }});
  return actions;
}

void ChatViewController::setupNavigationBar() {
  std::vector<std::shared_ptr<ui::MenuElement>> children;
  for (auto& entry : makeMenuActions()) {
    // The handler is copied into the action because the entry belongs to a temporary list that is
    // gone after the loop.
    auto action = ui::Action::make(entry.title, [handler = entry.handler](ui::Action&) {
      if (handler) handler();
    });
    if (entry.style == ui::AlertActionStyle::destructive) action->setAttributes(ui::MenuElementAttributes::destructive);
    children.push_back(action);
  }
  auto menuItem = ui::BarButtonItem::withTitle("Menu");
  menuItem->setImage(ui::Image::systemSymbol("ellipsis.circle"));
  menuItem->setMenu(ui::Menu::make("", std::move(children)));

  // Close only dismisses the screen. Unlike the cancel entry, it does not call endChat.
  auto closeItem = ui::BarButtonItem::withPrimaryAction(ui::Action::make("Close", [weak = weakSelf()](ui::Action&) {
    if (auto screen = weak.lock()) screen->dismiss(true);
  }));
  closeItem->setTitle("Close");
  closeItem->setImage(ui::Image::systemSymbol("chevron.down"));

  navigationItem()->setLeftBarButtonItem(menuItem);
  navigationItem()->setRightBarButtonItem(closeItem);
}

void ChatViewController::openSettings() {
  view()->endEditing(true);
  if (auto navigation = ChatNavigation::shared()) navigation->showSettings(self());
}

void ChatViewController::cancelChat() {
  // A copy of the list, so the count below and the takeover check look at the same messages.
  const auto messages = Session::shared()->messages();
  // Strictly fewer: a chat with exactly cancelFeedbackMessageCount messages already goes on to the
  // questionnaires.
  if (messages.size() < cancelFeedbackMessageCount) {
    endChatAndDismiss();
    return;
  }
  const auto botForm = feedbackFormFor(TriggerType::botConversation);
  const auto handoverForm = feedbackFormFor(TriggerType::handoverConversation);
  const auto handoverState = Session::handoverState().value().state;
  // A handover that was requested but has not started yet also counts as active.
  const bool handoverActive = handoverState == HandoverState::started || handoverState == HandoverState::requested;
  auto endThenDismiss = [weak = weakSelf()] {
    if (auto screen = weak.lock()) screen->endChatAndDismiss();
  };
  // Without the navigation layer no questionnaire can be shown: the chat just ends.
  auto navigation = ChatNavigation::shared();
  if (!navigation) {
    endChatAndDismiss();
    return;
  }

  // The handover form goes before the bot form. If both are configured and a takeover message is
  // in the chat, only the handover form is shown.
  if (handoverForm && (takeoverSeen(messages) || handoverActive)) {
    handoverFeedbackShown_ = true;
    // The chat is not ended here; that is left to the first callback. The second one deliberately
    // does nothing.
    showFeedbackForm(TriggerType::handoverConversation, endThenDismiss, [] {});
    return;
  }
  if (botForm) {
    const bool handoverFormShownBefore = navigation->feedbackPresentationCount(TriggerType::handoverConversation) > 0;
    // All three conditions are needed to skip the bot form. With a presentation count of 1 and a
    // bot form that disallows it, the chat ends directly; with no handover form configured, the
    // count does not matter.
    if (handoverForm && !botForm->allowBotFeedbackAfterHandoverFeedback && handoverFormShownBefore) {
      endChatAndDismiss();
      return;
    }
    showFeedbackForm(TriggerType::botConversation, endThenDismiss, [] {});
    return;
  }
  endChatAndDismiss();
}

// Ends the chat before looking for a screen, so the chat also ends when there is no presenter or
// its view is not a view controller. In that case nothing is dismissed.
void ChatViewController::endChatAndDismiss() {
  TalvikChatClient::endChat();
  if (presenter_) {
    if (auto screen = presenter_->view()) {
      if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(screen)) controller->dismiss(true);
    }
  }
}

}  // namespace talvik
