#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/URL.hpp"
#include "platform/system/URLOpener.hpp"
#include "platform/ui/app/Responder.hpp"

namespace ui {

class ViewController;
class Window;

// The application object: its windows, URL opening (recorded; handed on only
// to an opener the host installs), app-wide editing actions and the
// appearance switch.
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

  // Answers from the test- or host-set rule, else the opener's answer, else
  // true for every URL with a scheme.
  bool canOpenURL(const platform::URL& url) const;
  void setCanOpenURLRule(std::function<bool(const platform::URL&)> rule) { canOpenRule_ = std::move(rule); }
  // Records the URL and hands it to the opener, if one is installed (a host
  // installs platform::URLOpener::shared() to open links on the desktop).
  // The completion hears on the next main-loop turn whether it could be opened.
  void open(const platform::URL& url, std::function<void(bool)> completion = nullptr);
  void setURLOpener(std::shared_ptr<platform::URLOpener> opener) { opener_ = std::move(opener); }
  const std::shared_ptr<platform::URLOpener>& urlOpener() const { return opener_; }
  const std::vector<platform::URL>& openedURLs() const { return opened_; }

  // "resignFirstResponder" to no target resigns the first responder wherever
  // it is. Answers whether someone handled the action.
  bool sendAction(const std::string& action, const void* target = nullptr);

  // Switches light and dark appearance; every view of every window hears about it.
  void setUserInterfaceStyle(UserInterfaceStyle style);

  // Forgets windows, opened URLs, rules and the opener, and ends editing (tests).
  void reset();

private:
  Application() = default;
  std::vector<std::shared_ptr<Window>> windows_;
  std::vector<platform::URL> opened_;
  std::function<bool(const platform::URL&)> canOpenRule_;
  std::shared_ptr<platform::URLOpener> opener_;
};

}  // namespace ui
