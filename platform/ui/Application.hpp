#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/URL.hpp"
#include "platform/ui/Responder.hpp"

namespace ui {

class ViewController;
class Window;

// The application object: its windows, URL opening (recorded, never leaves the
// process), app-wide editing actions and the appearance switch.
class Application {
public:
  static Application& shared();
  inline static const std::string openSettingsURLString = "app-settings:";

  const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }
  // The first window marked key.
  std::shared_ptr<Window> keyWindow() const;
  void addWindow(const std::shared_ptr<Window>& window);
  void removeWindow(const Window& window);
  // The controller at the top of the key window's presentation chain.
  std::shared_ptr<ViewController> topMostViewController() const;

  // Answers from the test- or host-set rule; by default every URL with a scheme.
  bool canOpenURL(const platform::URL& url) const;
  void setCanOpenURLRule(std::function<bool(const platform::URL&)> rule) { canOpenRule_ = std::move(rule); }
  // Records the URL; the completion hears on the next main-loop turn whether it could be opened.
  void open(const platform::URL& url, std::function<void(bool)> completion = nullptr);
  const std::vector<platform::URL>& openedURLs() const { return opened_; }

  // "resignFirstResponder" to no target resigns the first responder wherever
  // it is. Answers whether someone handled the action.
  bool sendAction(const std::string& action, const void* target = nullptr);

  // Switches light and dark appearance; every view of every window hears about it.
  void setUserInterfaceStyle(UserInterfaceStyle style);

  // Forgets windows, opened URLs and rules, and ends editing (tests).
  void reset();

private:
  Application() = default;
  std::vector<std::shared_ptr<Window>> windows_;
  std::vector<platform::URL> opened_;
  std::function<bool(const platform::URL&)> canOpenRule_;
};

}  // namespace ui
