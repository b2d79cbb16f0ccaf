#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Talvik/client/ChatConnectionState.hpp"
#include "Talvik/client/HandoverState.hpp"
#include "Talvik/ui/chat/ChatScreenServices.hpp"
#include "Talvik/ui/kit/ConnectionErrorView.hpp"
#include "Talvik/ui/kit/HandoverStateView.hpp"
#include "Talvik/ui/kit/MaintenanceModeView.hpp"
#include "Talvik/ui/kit/NoInternetView.hpp"
#include "Talvik/ui/kit/StatusBarManager.hpp"

namespace talvik {

// The status banners above the chat table (offline, connection error,
// maintenance, hand-over) and the loading cover: which of them shows on each
// connection and hand-over event, the connection-error banner's retry, and
// the feedback offer when a hand-over ends. Owned by the chat screen.
class ChatBannerStack : public std::enable_shared_from_this<ChatBannerStack> {
public:
  static constexpr double handoverFeedbackDelay = 2.0;
  static constexpr std::size_t handoverFeedbackMessageCount = 3;

  struct Environment {
    ChatScreenServices services;
    std::function<void()> revealConversation;  // shows the table and the composer once connected
  };

  static std::shared_ptr<ChatBannerStack> make(Environment environment);
  explicit ChatBannerStack(Environment environment);
  ChatBannerStack(const ChatBannerStack&) = delete;
  ChatBannerStack& operator=(const ChatBannerStack&) = delete;

  // Stacks the banners at the top of `root`'s safe area, above `contentBelow`.
  void install(const std::shared_ptr<ui::View>& root, const std::shared_ptr<ui::View>& contentBelow);

  void handleConnectionStateChange(ChatConnectionState state);
  void handleHandoverStateChange(HandoverState state);
  void setNoInternetViewVisible(bool visible);
  void setMaintenanceModeVisible(bool visible, std::shared_ptr<const MaintenanceAlert> model);
  void updateHandoverState(HandoverState state, std::optional<std::string> agentName);
  void retryConnection();
  // The hand-over questionnaire was shown some other way: the end of the hand-over offers none.
  void markHandoverFeedbackShown() { handoverFeedbackShown_ = true; }

  const std::shared_ptr<ui::View>& loadingView() const { return loadingView_; }
  const std::shared_ptr<NoInternetView>& noInternetView() const { return noInternetView_; }
  const std::shared_ptr<MaintenanceModeView>& maintenanceModeView() const { return maintenanceModeView_; }
  const std::shared_ptr<HandoverStateView>& handoverStateView() const { return handoverStateView_; }
  const std::shared_ptr<ConnectionErrorView>& connectionErrorView() const { return connectionErrorView_; }
  const std::shared_ptr<StatusBarManager>& statusBarManager() const { return statusBarManager_; }
  bool handoverFeedbackShown() const { return handoverFeedbackShown_; }

private:
  // Whether the chat holds a conversation the backend opened (one a drop can lose).
  bool conversationOpen() const;
  void offerHandoverFeedback();
  bool enoughMessagesSinceTakeover() const;
  void publishHandoverReset();

  Environment env_;
  const std::shared_ptr<NoInternetView> noInternetView_;
  const std::shared_ptr<MaintenanceModeView> maintenanceModeView_;
  const std::shared_ptr<HandoverStateView> handoverStateView_;
  const std::shared_ptr<ConnectionErrorView> connectionErrorView_;
  const std::shared_ptr<ui::View> loadingView_;
  const std::shared_ptr<StatusBarManager> statusBarManager_;
  bool handoverFeedbackShown_ = false;
  // The last state handled was connecting: the cover is up for that connect.
  bool connectingShown_ = false;
};

}  // namespace talvik
