#include "TerminalChatScreen.hpp"

#include "Talvik/api/AttachmentService.hpp"
#include "Talvik/client/Session.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace chatcli {

namespace {
// The title of the alert with which a text that was not delivered is given up.
const char* const sendFailureTitle = "Failed to send message";
// The alerts with which a send, a button press or an upload is given up begin so.
const char* const failureTitleStart = "Failed to ";
}  // namespace

// Presented screens join the window's view tree; that is the moment to print them.
class TerminalChatScreen::Window : public ui::Window {
public:
  Window(TerminalOutput& output, std::shared_ptr<std::size_t> alertsShown, std::shared_ptr<std::size_t> sendsFailed,
         std::shared_ptr<std::size_t> failuresShown)
      : output_(output),
        alertsShown_(std::move(alertsShown)),
        sendsFailed_(std::move(sendsFailed)),
        failuresShown_(std::move(failuresShown)) {}

  void didAddSubview(ui::View& subview) override {
    ui::Window::didAddSubview(subview);
    auto root = rootViewController();
    if (!root) return;
    for (const auto& shown : ui::Inspector::presentationChain(root)) {
      if (shown == root || shown->viewIfLoaded() != &subview) continue;
      output_.notice(TerminalChatView::describe(*shown));
      if (auto* alert = dynamic_cast<ui::AlertController*>(shown.get())) {
        ++*alertsShown_;
        if (alert->title() == sendFailureTitle) ++*sendsFailed_;
        if (alert->title().value_or("").starts_with(failureTitleStart)) ++*failuresShown_;
      }
      // After this turn: the presentation is still being set up.
      platform::dispatch::Queue::main()->async([weak = std::weak_ptr<ui::ViewController>(shown)] {
        if (auto controller = weak.lock()) controller->dismiss(false);
      });
    }
  }

private:
  TerminalOutput& output_;
  std::shared_ptr<std::size_t> alertsShown_;
  std::shared_ptr<std::size_t> sendsFailed_;
  std::shared_ptr<std::size_t> failuresShown_;
};

TerminalChatScreen::TerminalChatScreen(TerminalOutput& output) : output_(output) {}

TerminalChatScreen::~TerminalChatScreen() { closeChat(); }

void TerminalChatScreen::presentChat(talvik::BehaviorTypeEnum) {
  if (presenter_) return;
  auto screen = ui::ViewController::make();
  window_ = std::make_shared<Window>(output_, alertsShown_, sendsFailed_, failuresShown_);
  window_->setRootViewController(screen);
  window_->makeKeyAndVisible();
  view_ = std::make_shared<TerminalChatView>(output_, screen);
  presenter_ =
      talvik::ChatPresenter::make(view_, std::make_shared<talvik::AttachmentService>(), talvik::Session::shared());
}

void TerminalChatScreen::closeChat() {
  presenter_.reset();
  view_.reset();
  if (window_) ui::Application::shared().removeWindow(*window_);
  window_.reset();
}

}  // namespace chatcli
