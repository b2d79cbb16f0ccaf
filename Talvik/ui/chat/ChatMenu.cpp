/*
 * Builds the chat screen's navigation bar and carries out its menu, up to ending the chat. Setup
 * asks for entries of title, style and handler and turns each into a menu action. Handlers keep a
 * weak link to the menu or a copy of a lookup function, so screen, navigation layer and presenter
 * are found at the time of the tap, not when the bar is built. Cancelling ends the chat at once or
 * hands that step to a feedback questionnaire as its first handler.
 */
#include "Talvik/ui/chat/ChatMenu.hpp"

#include <algorithm>

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/ui/chat/ChatNavigation.hpp"
#include "platform/ui/controls/BarButtonItem.hpp"
#include "platform/ui/screens/NavigationItem.hpp"

namespace talvik {

namespace {

// Only a takeover's start or end message counts; one of another type is passed over, and an empty
// list gives false.
bool takeoverSeen(const MessageList& messages) {
  return std::any_of(messages.begin(), messages.end(), [](const std::shared_ptr<ChatMessage>& message) {
    return message->systemDialogueCategory == SystemDialogueCategoryType::takeover &&
           (message->systemDialogueMessageType == SystemDialogueMessageType::start ||
            message->systemDialogueMessageType == SystemDialogueMessageType::end);
  });
}

// A hand-over that is only requested counts as much as a started one.
bool handoverActive(const SessionState& session) {
  const auto state = session.handoverState.value().state;
  return state == HandoverState::started || state == HandoverState::requested;
}

}  // namespace

// The menu must be owned by a shared_ptr: the handlers get their link from weak_from_this, which
// is empty for an object created any other way, and the entries would then do nothing.
std::shared_ptr<ChatMenu> ChatMenu::make(Environment environment) {
  return std::make_shared<ChatMenu>(std::move(environment));
}

ChatMenu::ChatMenu(Environment environment) : env_(std::move(environment)) {}

std::vector<MenuAction> ChatMenu::makeMenuActions() {
  std::weak_ptr<ChatMenu> weak = weak_from_this();
  std::vector<MenuAction> actions{
      {localizedText(LocalizationKey::settingsButton), ui::AlertActionStyle::default_,
       [weak] {
         if (auto menu = weak.lock()) menu->openSettings();
       }},
      {localizedText(LocalizationKey::cancelChatButton), ui::AlertActionStyle::destructive,
       [weak] {
         if (auto menu = weak.lock()) menu->cancelChat();
       }},
  };
  // A local run gets five entries, the two above and three debug ones.
  if (Config::whereami() != "local") return actions;
  auto debug = debugActions();
  actions.insert(actions.end(), debug.begin(), debug.end());
  return actions;
}

std::vector<MenuAction> ChatMenu::debugActions() {
  const auto& services = env_.services;
  return {
      {"Show Feedback form", ui::AlertActionStyle::default_,
       [navigation = services.navigation] {
         // Both handlers are null, so unlike Cancel this passes on no step that ends the chat.
         if (auto shown = navigation()) shown->showFeedbackForm(TriggerType::botConversation, nullptr, nullptr);
       }},
      {"Trigger form dialogue", ui::AlertActionStyle::default_,
       [client = services.client] {
         if (auto started = client()) started->requestTriggerDialogue(debugFormDialogueId);
       }},
      {"disconnect pusher", ui::AlertActionStyle::default_,
       [client = services.client] {
         // The client may not be started in this process: then there is nothing to close.
         auto started = client();
         if (!started) return;
         if (auto socket = started->pusherSocket()) socket->disconnect();
       }},
  };
}

void ChatMenu::setupNavigationBar() {
  auto screen = env_.screen();
  if (!screen) return;
  screen->navigationItem()->setBackButtonDisplayMode(ui::BackButtonDisplayMode::minimal);
  screen->setTitle("Chat");
  std::vector<std::shared_ptr<ui::MenuElement>> children;
  for (auto& entry : makeMenuActions()) {
    // The handler is copied, because the action outlives the temporary list of entries this loop
    // runs over.
    auto action = ui::Action::make(entry.title, [handler = entry.handler](ui::Action&) {
      if (handler) handler();
    });
    // Entries carry alert styles while menu elements take attributes, so the destructive style is
    // translated here.
    if (entry.style == ui::AlertActionStyle::destructive) action->setAttributes(ui::MenuElementAttributes::destructive);
    children.push_back(action);
  }
  auto menuItem = ui::BarButtonItem::withTitle("Menu");
  menuItem->setImage(ui::Image::systemSymbol("ellipsis.circle"));
  menuItem->setMenu(ui::Menu::make("", std::move(children)));

  // Captures the lookup, not the screen: a strong pointer would let an action in the screen's own
  // bar keep the screen alive. Close only dismisses and does not end the chat.
  auto closeItem = ui::BarButtonItem::withPrimaryAction(ui::Action::make("Close", [find = env_.screen](ui::Action&) {
    if (auto shown = find()) shown->dismiss(true);
  }));
  closeItem->setTitle("Close");
  closeItem->setImage(ui::Image::systemSymbol("chevron.down"));

  screen->navigationItem()->setLeftBarButtonItem(menuItem);
  screen->navigationItem()->setRightBarButtonItem(closeItem);
}

void ChatMenu::openSettings() {
  auto screen = env_.screen();
  if (!screen) return;
  // Editing ends first so the keyboard does not stay up over the settings.
  screen->view()->endEditing(true);
  if (auto navigation = env_.services.navigation()) navigation->showSettings(screen);
}

void ChatMenu::cancelChat() {
  const auto messages = env_.services.messages();
  // With two messages the chat ends without a questionnaire; from three on the checks below
  // decide.
  if (messages.size() < cancelFeedbackMessageCount) {
    endChatAndDismiss();
    return;
  }
  const auto botForm = env_.services.feedbackForm(TriggerType::botConversation);
  const auto handoverForm = env_.services.feedbackForm(TriggerType::handoverConversation);
  // Given as the first handler, so the chat goes on while the questionnaire is up. The second
  // handler is empty and ends nothing.
  auto endThenDismiss = [weak = weak_from_this()] {
    if (auto menu = weak.lock()) menu->endChatAndDismiss();
  };
  // Without the navigation layer no questionnaire can be shown: the chat just ends.
  auto navigation = env_.services.navigation();
  if (!navigation) {
    endChatAndDismiss();
    return;
  }

  // The hand-over questionnaire goes before the bot's. Either sign is enough: a takeover message
  // still in the list, or the current state. Without a hand-over form, even a chat that was taken
  // over falls through to the bot's.
  if (handoverForm && (takeoverSeen(messages) || handoverActive(*env_.services.state()))) {
    env_.handoverFeedbackShown();
    navigation->showFeedbackForm(TriggerType::handoverConversation, endThenDismiss, [] {});
    return;
  }
  if (botForm) {
    const bool handoverFormShownBefore = navigation->feedbackPresentationCount(TriggerType::handoverConversation) > 0;
    // If the hand-over questionnaire was presented once before and the bot form does not allow
    // itself after it, the chat ends with no questionnaire. With a count of 0, or with no
    // hand-over form configured, the bot's is shown.
    if (handoverForm && !botForm->allowBotFeedbackAfterHandoverFeedback && handoverFormShownBefore) {
      endChatAndDismiss();
      return;
    }
    navigation->showFeedbackForm(TriggerType::botConversation, endThenDismiss, [] {});
    return;
  }
  endChatAndDismiss();
}

// The chat ends before the presenter is looked up, so it ends even when there is no screen left to
// dismiss.
void ChatMenu::endChatAndDismiss() {
  TalvikChatClient::endChat();
  auto presenter = env_.presenter();
  if (!presenter) return;
  if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(presenter->view())) controller->dismiss(true);
}

}  // namespace talvik
