/*
 * Opens the chat on top of whatever the key window shows, and registers itself as the client's
 * default way to do so. The registration runs while the program loads; later the client calls
 * makeDefault, which wires one navigation object both into the shared slot and into the
 * presentation.
 */
#include "Talvik/ui/navigation/NavigationChatPresentation.hpp"

#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/ui/chat/ChatNavigation.hpp"
#include "Talvik/ui/kit/PreviewScreens.hpp"
#include "Talvik/ui/navigation/ChatScreenNavigation.hpp"
#include "Talvik/ui/navigation/MainCoordinator.hpp"
#include "Talvik/ui/navigation/NavigationPreviewScreens.hpp"
#include "Talvik/ui/navigation/TalvikChatNavigationController.hpp"
#include "Talvik/ui/navigation/WebViewController.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/Window.hpp"

namespace talvik {

void NavigationChatPresentation::presentChat(BehaviorTypeEnum behaviorType) {
  auto window = ui::Application::shared().keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  // Without a key window or a root controller nothing is shown, and the caller is not told.
  if (!root) return;
  if (behaviorType == BehaviorTypeEnum::web) {
    // The web chat replaces the coordinator's whole stack, without animation, before that
    // navigation controller is presented, so it opens with the page already in place.
    coordinator_->performPush(WebViewController::of(chat_), false, true, true, false);
    root->present(coordinator_->navigationController(), true);
    return;
  }
  root->present(std::make_shared<TalvikChatNavigationController>(chat_, navigation_), true);
}

void NavigationChatPresentation::closeChat() {
  if (auto chat = TalvikChatNavigationController::activeChatNavigationController()) chat->dismissChat(true);
}

std::shared_ptr<ChatPresentation> NavigationChatPresentation::makeDefault(const ChatContext& chat) {
  auto navigation = std::make_shared<ChatScreenNavigation>(chat);
  ChatNavigation::setShared(navigation);
  PreviewScreens::setShared(std::make_shared<NavigationPreviewScreens>());
  return std::make_shared<NavigationChatPresentation>(chat, MainCoordinator::of(chat), std::move(navigation));
}

void NavigationChatPresentation::install() { TalvikChatClient::setDefaultChatPresentationFactory(&makeDefault); }

}  // namespace talvik

// Linking the navigation layer makes its screens the default: the linker is
// told to keep this symbol, and with it the registration beside it.
extern "C" void talvik_navigation_screens() {}

namespace {
// The constant exists for its initializer: the comma expression runs install() during static
// initialization and then yields true.
[[maybe_unused]] const bool registered = (talvik::NavigationChatPresentation::install(), true);
}  // namespace
