/*
 * Keeps a root controller's appearance calls in step with the window. Swapping the root or
 * changing visibility begins transitions at once and queues their ends on the main queue, so each
 * end follows its begin. Both paths depend on isVisible(), which needs registration as well as an
 * unhidden view.
 */
#include "platform/ui/app/Window.hpp"

#include "platform/dispatch/Queue.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/graphics/Screen.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace ui {

Window::Window(Rect frame) : View(frame) {
  window_ = this;
  // No root exists yet, so there is no appearance to report.
  View::setHidden(true);
}

Window::Window() : Window(Screen::main().bounds()) {}

Window::~Window() { window_ = nullptr; }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  // Setting the same controller again must not detach its view or restart its appearance.
  if (controller == root_) return;
  auto previous = root_;
  root_ = std::move(controller);
  bool visible = isVisible();
  if (previous) {
    if (visible) previous->beginAppearanceTransition(false, false);
    // The isViewLoaded() check avoids asking for a view that was never loaded.
    if (previous->isViewLoaded()) previous->view_->removeFromSuperview();
  }
  if (root_) {
    root_->view()->setFrame(bounds());
    insertSubview(root_->view(), 0);
    if (visible) root_->beginAppearanceTransition(true, false);
  }
  if (!visible) return;
  auto next = root_;
  // The captured pointers keep both controllers alive until the block runs, even if the root
  // changes again first.
  platform::dispatch::Queue::main()->async([previous, next] {
    if (previous) previous->endAppearanceTransition();
    if (next) next->endAppearanceTransition();
  });
}

void Window::makeKey() {
  for (auto& window : Application::shared().windows())
    if (window.get() != this) window->isKey_ = false;
  isKey_ = true;
}

void Window::makeKeyAndVisible() {
  // Registration precedes setHidden(false), because an unregistered window never counts as visible
  // and its root would get no appearance call.
  if (!registered_) {
    if (auto self = sharedAs<Window>()) Application::shared().addWindow(self);
  }
  makeKey();
  setHidden(false);
}

void Window::setHidden(bool hidden) {
  bool wasVisible = isVisible();
  View::setHidden(hidden);
  bool visible = isVisible();
  // Hiding an already hidden window compares false with false and stops here, so transitions mark
  // real changes only.
  if (wasVisible == visible || !root_) return;
  root_->beginAppearanceTransition(visible, false);
  auto root = root_;
  platform::dispatch::Queue::main()->async([root] { root->endAppearanceTransition(); });
}

// If the root presents A and A presents B, the answer is B; without a root it is null.
std::shared_ptr<ViewController> Window::topMostViewController() const {
  auto top = root_;
  while (top && top->presentedViewController()) top = top->presentedViewController();
  return top;
}

}  // namespace ui
