/*
 * Decides which status banners, loading cover and feedback offer the chat screen shows.
 * Connection, maintenance and handover events come in through separate methods and become show,
 * hide or request calls on statusBarManager_, addressed by banner name. The loading cover is
 * handled apart from the banners and follows the connection state. An ended handover may lead to a
 * delayed feedback form, after which the published handover status is reset. install has to run
 * first, since it sets up the manager and registers the banners.
 */
#include "Talvik/ui/chat/ChatBannerStack.hpp"

#include <algorithm>
#include <utility>

#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/chat/ChatNavigation.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/controls/ActivityIndicatorView.hpp"

namespace talvik {

namespace {

void print(const std::string& line) { platform::Console::print(line); }
void log(const std::string& line) { LogHelper::log<LoggableDefaults>({line}); }

// The names by which show, hide and request address the registered banners.
const char* noInternet = "NoInternetView";
const char* handover = "HandoverStateView";
const char* connectionError = "ConnectionErrorView";
const char* maintenance = "MaintenanceModeView";

std::shared_ptr<ui::View> makeLoadingCover(ThemeColor background) {
  auto cover = ui::View::make();
  cover->setBackgroundColor(background);
  auto spinner = ui::ActivityIndicatorView::make(ui::ActivityIndicatorStyle::large);
  spinner->setColor(ui::Color::black());
  spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
  cover->addSubview(spinner);
  ui::LayoutConstraint::activate({spinner->centerXAnchor().equalTo(cover->centerXAnchor()),
                                  spinner->centerYAnchor().equalTo(cover->centerYAnchor())});
  spinner->startAnimating();
  return cover;
}

// Starts banners hidden, so nothing is visible before an event asks for it.
template <class Banner, class... Arguments>
std::shared_ptr<Banner> makeHiddenBanner(Arguments&&... arguments) {
  auto banner = std::make_shared<Banner>(std::forward<Arguments>(arguments)...);
  banner->setHidden(true);
  return banner;
}

bool isTakeover(const ChatMessage& message, SystemDialogueMessageType type) {
  return message.systemDialogueCategory == SystemDialogueCategoryType::takeover &&
         message.systemDialogueMessageType == type;
}

}  // namespace

std::shared_ptr<ChatBannerStack> ChatBannerStack::make(Environment environment) {
  return std::make_shared<ChatBannerStack>(std::move(environment));
}

// Members are initialized in declaration order, so env_ has to be declared before the views that
// read its services.
ChatBannerStack::ChatBannerStack(Environment environment)
    : env_(std::move(environment)),
      noInternetView_(makeHiddenBanner<NoInternetView>()),
      maintenanceModeView_(makeHiddenBanner<MaintenanceModeView>(env_.services.chat())),
      handoverStateView_(makeHiddenBanner<HandoverStateView>(env_.services.chat())),
      connectionErrorView_(std::make_shared<ConnectionErrorView>()),
      loadingView_(makeLoadingCover(env_.services.background())),
      statusBarManager_(std::make_shared<StatusBarManager>()) {}

void ChatBannerStack::install(const std::shared_ptr<ui::View>& root, const std::shared_ptr<ui::View>& contentBelow) {
  statusBarManager_->setup(root, contentBelow, *root->safeAreaLayoutGuide());
  statusBarManager_->registerStatusBar(maintenanceModeView_);
  statusBarManager_->registerStatusBar(connectionErrorView_);
  statusBarManager_->registerStatusBar(handoverStateView_);
  statusBarManager_->registerStatusBar(noInternetView_);
  // weak_from_this works only once a shared owner exists, so install cannot be called from the
  // constructor. The weak capture also avoids a cycle, as this object owns the view that stores
  // the action.
  connectionErrorView_->retryAction = [weak = weak_from_this()] {
    if (auto banners = weak.lock()) banners->retryConnection();
  };
}

// Sorts states into settling (none, connecting), failed (disconnected, failed) and the rest.
// Settling keeps the cover up; the others lift it and reveal the conversation. A disconnect
// without an open conversation is handled first and raises no error.
void ChatBannerStack::handleConnectionStateChange(ChatConnectionState state) {
  print("ChatViewController: Connection state changed to: " + std::string(caseName(state)));
  // Until the connection settles the cover stays over the table.
  const bool settling = state == ChatConnectionState::none || state == ChatConnectionState::connecting;
  // Stores whether this state is connecting and returns the previous answer. For connecting
  // followed by disconnected, the second call gets true, so the cover raised by the first is
  // lifted even without an open conversation.
  const bool endedWhileConnecting = std::exchange(connectingShown_, state == ChatConnectionState::connecting);
  // The client starts out disconnected, and is so again once a chat ended:
  // without an open conversation nothing was lost, and no attempt failed.
  if (state == ChatConnectionState::disconnected && !conversationOpen()) {
    statusBarManager_->hide(connectionError);
    statusBarManager_->hide(noInternet);
    // A connect the end cut short settles nothing else: the ended chat shows as it is.
    if (endedWhileConnecting) {
      loadingView_->setHidden(true);
      env_.revealConversation();
    }
    return;
  }
  const bool failed = state == ChatConnectionState::disconnected || state == ChatConnectionState::failed;
  statusBarManager_->request(connectionError, failed);
  statusBarManager_->hide(noInternet);
  loadingView_->setHidden(!settling);
  if (!settling) env_.revealConversation();
}

bool ChatBannerStack::conversationOpen() const {
  auto state = env_.services.state();
  // A missing session state counts as no open conversation.
  return state && state->hasConnection.value();
}

void ChatBannerStack::setNoInternetViewVisible(bool visible) {
  print(std::string("ChatViewController: setNoInternetViewVisible(") + (visible ? "true" : "false") + ")");
  if (visible) {
    print("ChatViewController: Showing NoInternetView");
    statusBarManager_->show(noInternet);
  } else {
    print("ChatViewController: Hiding NoInternetView");
    statusBarManager_->hide(noInternet);
  }
}

void ChatBannerStack::setMaintenanceModeVisible(bool visible, std::shared_ptr<const MaintenanceAlert> model) {
  // A null model keeps the banner's earlier content. A new one is applied before the banner is
  // shown, so old text does not appear first.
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

void ChatBannerStack::updateHandoverState(HandoverState state, std::optional<std::string> agentName) {
  // The view is filled before the switch, so the banner already carries the new state and agent
  // name when it appears.
  handoverStateView_->handoverState = state;
  handoverStateView_->agentName = std::move(agentName);
  handoverStateView_->updateContent();
  switch (state) {
    case HandoverState::none: statusBarManager_->hide(handover); break;
    case HandoverState::requested:
    case HandoverState::started:
      // A new handover clears the flag, so its end can offer feedback again.
      handoverFeedbackShown_ = false;
      statusBarManager_->show(handover);
      break;
    case HandoverState::ended:
      statusBarManager_->hide(handover);
      offerHandoverFeedback();
      break;
  }
}

// Changes only the banner's visibility. A requested state is left alone here, and neither the
// content nor the feedback offer is touched.
void ChatBannerStack::handleHandoverStateChange(HandoverState state) {
  if (state == HandoverState::started) {
    statusBarManager_->show(handover);
  } else if (state == HandoverState::none || state == HandoverState::ended) {
    statusBarManager_->hide(handover);
  }
}

// Sends a default status so that the ended handover does not remain the current value.
void ChatBannerStack::publishHandoverReset() { env_.services.state()->handoverState.send(HandoverStatus{}); }

// Offers the form only if it was not shown for this handover, a form is configured for the trigger
// and enough messages followed the takeover. Each outcome publishes the reset: at once when no
// offer is made, otherwise after the delay.
void ChatBannerStack::offerHandoverFeedback() {
  if (handoverFeedbackShown_) {
    publishHandoverReset();
    log("Handover feedback already shown, skipping automatic display.");
    return;
  }
  if (!env_.services.feedbackForm(TriggerType::handoverConversation) || !enoughMessagesSinceTakeover()) {
    publishHandoverReset();
    return;
  }
  // The offer comes even when the screen closes meanwhile.
  runOnMainAfter(handoverFeedbackDelay, [banners = shared_from_this()] {
    // Set when the offer is really made, not when it is scheduled.
    banners->handoverFeedbackShown_ = true;
    banners->publishHandoverReset();
    if (auto navigation = banners->env_.services.navigation()) {
      navigation->showFeedbackForm(TriggerType::handoverConversation, nullptr, nullptr);
    }
  });
}

// Searches from the newest message back, so the latest takeover start counts. The distance from
// the end equals the number of messages after it: with six messages and the start at index 2, that
// is 3. The result is true from handoverFeedbackMessageCount upward.
bool ChatBannerStack::enoughMessagesSinceTakeover() const {
  const auto messages = env_.services.messages();
  auto start = std::find_if(messages.rbegin(), messages.rend(), [](const std::shared_ptr<ChatMessage>& message) {
    return isTakeover(*message, SystemDialogueMessageType::start);
  });
  if (start == messages.rend()) {
    log("No takeover start message found.");
    return false;
  }
  if (static_cast<std::size_t>(start - messages.rbegin()) < handoverFeedbackMessageCount) {
    log("Won't start feedback form, not enough messages after takeover start.");
    return false;
  }
  return true;
}

void ChatBannerStack::retryConnection() {
  // The error gives way to the cover at once, so the tap has a visible effect before the client
  // reports a new state.
  statusBarManager_->hide(connectionError);
  loadingView_->setHidden(false);
  auto client = env_.services.client();
  if (!client) {
    print("Retry connection failed: the chat client is not started");
    return;
  }
  // Settings are loaded before connecting. The callback holds the lookup function rather than the
  // client, so it asks again and skips connecting if the client is gone by then. A failure is only
  // logged.
  client->loadSettings()
      .then([client = env_.services.client](const Void&) {
        if (auto started = client()) started->connectChat();
      })
      .catchError([](const Error& error) { print("Retry connection failed: " + error.description()); });
}

}  // namespace talvik
