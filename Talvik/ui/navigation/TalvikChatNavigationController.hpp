#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Talvik/client/ChatConnectionState.hpp"
#include "Talvik/client/ChatContext.hpp"
#include "platform/reactive/AnyCancellable.hpp"
#include "platform/ui/screens/NavigationController.hpp"

namespace talvik {

class ChatNavigation;
class SessionState;

// The navigation controller the native chat is shown in. It keeps a chat
// screen at its root in every connection state, an ended conversation's too,
// paints its bar from the theme and tells the client whether the chat is on
// screen. Main thread.
class TalvikChatNavigationController : public ui::NavigationController {
public:
  // `chat` is the running chat its screens work on; `navigation` their way to
  // settings and feedback, the one installed for the run when null.
  explicit TalvikChatNavigationController(ChatContext chat, std::shared_ptr<ChatNavigation> navigation = nullptr)
      : ui::NavigationController(std::nullopt, std::nullopt),
        chat_(std::move(chat)),
        navigation_(std::move(navigation)) {}
  TalvikChatNavigationController(ChatContext chat, std::shared_ptr<ui::ViewController> root)
      : ui::NavigationController(std::move(root)), chat_(std::move(chat)) {}
  TalvikChatNavigationController(ChatContext chat, std::optional<std::string> nibName,
                                 std::optional<std::string> bundle)
      : ui::NavigationController(std::move(nibName), std::move(bundle)), chat_(std::move(chat)) {}
  std::string typeName() const override { return "TalvikChatNavigationController"; }

  // The controller whose view loaded last; the client's closeChat() dismisses it.
  static std::shared_ptr<TalvikChatNavigationController> activeChatNavigationController();
  static void setActiveChatNavigationController(std::shared_ptr<TalvikChatNavigationController> controller);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void applyNavigationBarStyle();
  // Follows the connection state again, dropping the earlier subscription.
  void resubscribe();
  // State 0 always installs a new chat screen as the only controller; any
  // other state only when the root is not a chat screen already.
  void showChatViewController(std::uint8_t state);
  // Takes the chat off the screen, with anything it shows over itself.
  void dismissChat(bool animated);

private:
  void handleConnectionState(ChatConnectionState state);
  bool hasChatScreenAtRoot() const;
  void installNewChatScreen();
  SessionState& state() const;

  const ChatContext chat_;
  const std::shared_ptr<ChatNavigation> navigation_;
  platform::reactive::CancellableSet cancellables_;
  platform::reactive::AnyCancellable settingsLoadedCancellable_;
};

}  // namespace talvik
