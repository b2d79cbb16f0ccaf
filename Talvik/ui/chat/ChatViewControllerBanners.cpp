/*
 * Turns connection, offline, maintenance and hand-over events into calls on the shared status bar
 * manager, which shows and hides banners by name. Connection changes also decide whether the
 * loading view covers the table and toolbar. A hand-over update refills the hand-over view first,
 * and its end leads into the feedback offer, which publishes a hand-over reset on whichever path
 * it takes. A retry reloads the settings before it connects the chat again.
 */
#include "Talvik/api/ConfigService.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/model/settings/FeedbackForm.hpp"
#include "Talvik/ui/chat/ChatNavigation.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "platform/foundation/Console.hpp"

// Which status banner shows on each connection, offline, maintenance and
// hand-over event, the connection-error banner's retry, and the feedback
// offer when a hand-over ends.

namespace talvik {

namespace {

void print(const std::string& line) { platform::Console::print(line); }
void log(const std::string& line) { LogHelper::log<ChatViewController>({line}); }

// These strings are the keys by which a banner is addressed, so a show and its matching hide have
// to use the same one.
const char* noInternet = "NoInternetView";
const char* handover = "HandoverStateView";
const char* connectionError = "ConnectionErrorView";
const char* maintenance = "MaintenanceModeView";

// Answers nothing while no configuration or no feedback settings are present, which
// offerHandoverFeedback treats the same as having no form for the trigger.
std::optional<FeedbackForm> feedbackForm(TriggerType trigger) {
  auto config = ConfigService::config();
  if (!config || !config->settings.feedbackSettings) return std::nullopt;
  return FeedbackForm::find(trigger, std::nullopt, *config->settings.feedbackSettings);
}

bool isTakeover(const ChatMessage& message, SystemDialogueMessageType type) {
  return message.systemDialogueCategory == SystemDialogueCategoryType::takeover &&
         message.systemDialogueMessageType == type;
}

}  // namespace

// The none and connecting cases return early, so the loading view stays up and the table and
// toolbar keep the visibility they had. Going from connecting to failed, for example, first shows
// the loading view, then puts up the error banner and reaches the shared tail, which uncovers the
// conversation.
void ChatViewController::handleConnectionStateChange(ChatConnectionState state) {
  print("ChatViewController: Connection state changed to: " + std::string(caseName(state)));
  switch (state) {
    case ChatConnectionState::none:
      statusBarManager_->hide(connectionError);
      statusBarManager_->hide(noInternet);
      loadingView_->setHidden(false);
      return;
    case ChatConnectionState::connecting:
      loadingView_->setHidden(false);
      statusBarManager_->hide(connectionError);
      statusBarManager_->hide(noInternet);
      return;
    case ChatConnectionState::connected:
      statusBarManager_->hide(noInternet);
      statusBarManager_->hide(connectionError);
      break;
    case ChatConnectionState::disconnected:
    case ChatConnectionState::failed:
      // The two banners exclude each other here: the connection error replaces the offline notice.
      statusBarManager_->show(connectionError);
      statusBarManager_->hide(noInternet);
      break;
    case ChatConnectionState::conversationEnded:
      statusBarManager_->hide(connectionError);
      statusBarManager_->hide(noInternet);
      break;
  }
  // Reached after connected, disconnected, failed and conversationEnded, so the conversation stays
  // visible even without a connection.
  loadingView_->setHidden(true);
  tableView_->setHidden(false);
  toolbarView()->setHidden(false);
}

void ChatViewController::setNoInternetViewVisible(bool visible) {
  print(std::string("ChatViewController: setNoInternetViewVisible(") + (visible ? "true" : "false") + ")");
  if (visible) {
    print("ChatViewController: Showing NoInternetView");
    statusBarManager_->show(noInternet);
  } else {
    print("ChatViewController: Hiding NoInternetView");
    statusBarManager_->hide(noInternet);
  }
}

// A null model keeps the content the view already has. A new one is applied before the banner is
// shown, so the banner does not appear with the old content.
void ChatViewController::setMaintenanceModeVisible(bool visible, std::shared_ptr<const MaintenanceAlert> model) {
  if (model) {
    maintenanceModeView_->model = std::move(model);
    maintenanceModeView_->applyModel();
  }
  if (visible) {
    statusBarManager_->show(maintenance);
  } else {
    statusBarManager_->hide(maintenance);
  }
}

void ChatViewController::updateHandoverState(HandoverState state, std::optional<std::string> agentName) {
  handoverStateView_->handoverState = state;
  // An absent name overwrites the earlier one, so the previous agent's name does not carry over.
  handoverStateView_->agentName = std::move(agentName);
  handoverStateView_->updateContent();
  switch (state) {
    case HandoverState::none:
      statusBarManager_->hide(handover);
      break;
    case HandoverState::requested:
    case HandoverState::started:
      // Allows a new feedback offer for this hand-over; without it, a flag set by an earlier one
      // would make offerHandoverFeedback skip the form.
      handoverFeedbackShown_ = false;
      statusBarManager_->show(handover);
      break;
    case HandoverState::ended:
      statusBarManager_->hide(handover);
      offerHandoverFeedback();
      break;
  }
}

// Moves only the banner and leaves the view's content and the feedback flag alone. The requested
// state changes nothing here.
void ChatViewController::handleHandoverStateChange(HandoverState state) {
  if (state == HandoverState::started) {
    statusBarManager_->show(handover);
  } else if (state == HandoverState::none || state == HandoverState::ended) {
    statusBarManager_->hide(handover);
  }
}

void ChatViewController::publishHandoverReset() { Session::handoverState().send(HandoverStatus{}); }

void ChatViewController::offerHandoverFeedback() {
  if (handoverFeedbackShown_) {
    publishHandoverReset();
    log("Handover feedback already shown, skipping automatic display.");
    return;
  }
  if (!feedbackForm(TriggerType::handoverConversation)) {
    publishHandoverReset();
    return;
  }
  const auto messages = Session::shared()->messages();
  // Searching from the back finds the latest takeover start, so messages from earlier hand-overs
  // are not counted.
  auto start = std::find_if(messages.rbegin(), messages.rend(), [](const std::shared_ptr<ChatMessage>& message) {
    return isTakeover(*message, SystemDialogueMessageType::start);
  });
  if (start == messages.rend()) {
    publishHandoverReset();
    log("No takeover start message found.");
    return;
  }
  // The distance from the reverse beginning equals the number of messages after the start. With 10
  // messages and the start at index 6, it is 3, for indexes 7, 8 and 9.
  const auto after = static_cast<std::size_t>(start - messages.rbegin());
  if (after < handoverFeedbackMessageCount) {
    publishHandoverReset();
    log("Won't start feedback form, not enough messages after takeover start.");
    return;
  }
  // The strong capture keeps the screen alive through the delay, so the reset still goes out if
  // the chat is closed meanwhile.
  runOnMainAfter(handoverFeedbackDelay, [screen = self()] {
    screen->handoverFeedbackShown_ = true;
    screen->publishHandoverReset();
    if (auto navigation = ChatNavigation::shared()) {
      navigation->showFeedbackForm(TriggerType::handoverConversation, nullptr, nullptr);
    }
  });
}

void ChatViewController::retryConnection() {
  statusBarManager_->hide(connectionError);
  loadingView_->setHidden(false);
  auto client = TalvikChatClient::shared();
  if (!client) {
    print("Retry connection failed: the chat client is not started");
    return;
  }
  client->loadSettings()
      .then([](const Void&) {
        // The client is looked up again because it may have gone while the settings were loading.
        if (auto started = TalvikChatClient::shared()) started->connectChat();
      })
      .catchError([](const Error& error) { print("Retry connection failed: " + error.description()); });
}

}  // namespace talvik
