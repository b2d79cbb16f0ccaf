#include "Talvik/ui/navigation/TalvikChatNavigationController.hpp"

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/SessionState.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/chat/ChatScreenServices.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Slot.hpp"

namespace talvik {

namespace {

// Weak: a chat that left the screen by other means is not kept alive for a
// later close.
platform::Slot<std::weak_ptr<TalvikChatNavigationController>> active;

}  // namespace

std::shared_ptr<TalvikChatNavigationController> TalvikChatNavigationController::activeChatNavigationController() {
  return active.get().lock();
}

void TalvikChatNavigationController::setActiveChatNavigationController(
    std::shared_ptr<TalvikChatNavigationController> controller) {
  active.set(std::move(controller));
}

void TalvikChatNavigationController::viewDidLoad() {
  ui::NavigationController::viewDidLoad();
  view()->setBackgroundColor(ThemeManager::shared()->currentTheme()->background());
  setActiveChatNavigationController(sharedAs<TalvikChatNavigationController>());
  applyNavigationBarStyle();
  if (!state().settingsLoaded.value()) {
    settingsLoadedCancellable_ =
        state()
            .settingsLoaded.publisher()
            .receiveOn(platform::dispatch::Queue::main())
            .sink([weakSelf = ui::Weak<TalvikChatNavigationController>(this)](const bool& loaded) {
              auto self = weakSelf.lock();
              if (!self || !loaded) return;
              self->applyNavigationBarStyle();
              self->settingsLoadedCancellable_.cancel();
            });
  }
  setModalInPresentation(true);
}

void TalvikChatNavigationController::viewWillAppear(bool animated) {
  ui::NavigationController::viewWillAppear(animated);
  state().isChatDisplayed.send(true);
  runOnMain([weakSelf = ui::Weak<TalvikChatNavigationController>(this)] {
    if (auto self = weakSelf.lock()) self->resubscribe();
  });
}

void TalvikChatNavigationController::viewWillDisappear(bool animated) {
  ui::NavigationController::viewWillDisappear(animated);
  state().isChatDisplayed.send(false);
}

void TalvikChatNavigationController::applyNavigationBarStyle() {
  auto theme = ThemeManager::shared()->currentTheme();
  auto& bar = navigationBar();
  bar->setTintColor(theme->navBarText());
  auto appearance = ui::NavigationBarAppearance::make();
  appearance->setBackgroundColor(theme->navBarBackground());
  appearance->setTitleForegroundColor(theme->navBarText().value_or(ui::Color::black()));
  bar->setStandardAppearance(appearance);
  bar->setCompactAppearance(appearance);
  bar->setScrollEdgeAppearance(appearance);
}

void TalvikChatNavigationController::resubscribe() {
  cancellables_.clear();
  state()
      .connectionState.publisher()
      .receiveOn(platform::dispatch::Queue::main())
      .sink([weakSelf = ui::Weak<TalvikChatNavigationController>(this),
             shared = chat_.session->sharedState()](const ChatConnectionState&) {
        // The client's current state counts, not the delivered one, which
        // may be stale by the time it reaches the main queue.
        auto state = shared->connectionState.value();
        platform::Console::print("Connection state changed: " + std::string(caseName(state)));
        if (auto self = weakSelf.lock()) self->handleConnectionState(state);
      })
      .store(cancellables_);
}

void TalvikChatNavigationController::handleConnectionState(ChatConnectionState) {
  // An ended conversation keeps its screen too: what the user had there (the
  // messages, the composer's text, unfinished forms) stays until the next chat starts.
  if (!hasChatScreenAtRoot()) installNewChatScreen();
}

// Dismissing from the presenter takes whatever the chat shows over itself
// (an alert, a preview) along; dismissing the chat itself would only close that.
void TalvikChatNavigationController::dismissChat(bool animated) {
  if (auto presenter = presentingViewController()) {
    presenter->dismiss(animated);
  } else {
    dismiss(animated);
  }
}

void TalvikChatNavigationController::showChatViewController(std::uint8_t state) {
  if (state == 0 || !hasChatScreenAtRoot()) installNewChatScreen();
}

bool TalvikChatNavigationController::hasChatScreenAtRoot() const {
  const auto& stack = viewControllers();
  return !stack.empty() && std::dynamic_pointer_cast<ChatViewController>(stack.front()) != nullptr;
}

void TalvikChatNavigationController::installNewChatScreen() {
  setViewControllers({ChatViewController::make(ChatScreenServices::of(chat_, navigation_))}, false);
}

SessionState& TalvikChatNavigationController::state() const { return *chat_.session->sharedState(); }

}  // namespace talvik
