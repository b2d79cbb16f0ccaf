/*
 * Keeps the list of windows and passes application-wide requests on to them, to the first
 * responder, the main screen or the URL opener. The window list and each window's registered_ flag
 * change together in addWindow and removeWindow.
 */
#include "platform/ui/app/Application.hpp"

#include <algorithm>

#include "platform/dispatch/Queue.hpp"
#include "platform/ui/app/Identical.hpp"
#include "platform/graphics/Screen.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/app/Window.hpp"

namespace ui {

Application& Application::shared() {
  static Application* application = new Application();  // lives as long as the process
  return *application;
}

std::shared_ptr<Window> Application::keyWindow() const {
  for (auto& window : windows_)
    if (window->isKeyWindow()) return window;
  return nullptr;
}

void Application::addWindow(const std::shared_ptr<Window>& window) {
  // The flag makes a second add of the same window do nothing.
  if (!window || window->registered_) return;
  window->registered_ = true;
  windows_.push_back(window);
}

void Application::removeWindow(const Window& window) {
  // The local pointer holds the window while it is hidden and its flags are cleared, even if the
  // list had the last reference.
  auto removed = takeIdentical(windows_, window);
  if (!removed) return;
  removed->setHidden(true);
  removed->registered_ = false;
  removed->isKey_ = false;
}

std::shared_ptr<ViewController> Application::topMostViewController() const {
  auto window = keyWindow();
  return window ? window->topMostViewController() : nullptr;
}

bool Application::canOpenURL(const platform::URL& url) const {
  if (canOpenRule_) return canOpenRule_(url);
  if (opener_) return opener_->canOpen(url);
  return !url.scheme().empty();
}

void Application::open(const platform::URL& url, std::function<void(bool)> completion) {
  opened_.push_back(url);
  // With an opener installed, a rule that says no keeps the URL from reaching it. Without one,
  // success only means that canOpenURL agreed. The URL is recorded either way.
  bool success = opener_ ? canOpenURL(url) && opener_->open(url) : canOpenURL(url);
  if (!completion) return;
  platform::dispatch::Queue::main()->async([completion = std::move(completion), success] { completion(success); });
}

bool Application::sendAction(const std::string& action, const void* target) {
  if (action != "resignFirstResponder") return false;
  // A call with a specific target finds no responder and answers false.
  auto responder = target ? nullptr : Responder::currentFirstResponder();
  if (!responder) return false;
  return responder->resignFirstResponder();
}

void Application::setUserInterfaceStyle(UserInterfaceStyle style) {
  TraitCollection previous = Screen::main().traitCollection();
  if (previous.userInterfaceStyle == style) return;
  TraitCollection next = previous;
  next.userInterfaceStyle = style;
  Screen::main().setTraitCollection(next);
  // Iterates over a copy, since a window's reaction may add or remove windows. The screen already
  // has the new traits by then; the windows receive the old ones.
  auto windows = windows_;
  for (auto& window : windows) window->notifyTraitChange(previous);
}

void Application::reset() {
  if (auto responder = Responder::currentFirstResponder()) responder->resignFirstResponder();
  // removeWindow takes entries out of windows_, so the loop needs its own copy.
  auto windows = windows_;
  for (auto& window : windows) removeWindow(*window);
  opened_.clear();
  canOpenRule_ = nullptr;
  opener_ = nullptr;
  Screen::main().reset();
}

}  // namespace ui
