#pragma once

#include <memory>

#include "platform/ui/app/View.hpp"

namespace ui {

class ViewController;

// The root of a view tree on screen. A window starts hidden; once visible
// (makeKeyAndVisible) its root controller appears.
class Window : public View {
public:
  explicit Window(Rect frame);
  Window();
  ~Window() override;
  static std::shared_ptr<Window> make() { return std::make_shared<Window>(); }
  std::string typeName() const override { return "Window"; }

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // Puts the controller's view at the back of the window, sized to it.
  void setRootViewController(std::shared_ptr<ViewController> controller);
  bool isKeyWindow() const { return isKey_; }
  void makeKey();
  // Registers with the application, makes this the key window and shows it.
  void makeKeyAndVisible();
  bool isVisible() const { return !isHidden() && registered_; }
  void setHidden(bool hidden) override;
  double windowLevel() const { return level_; }
  void setWindowLevel(double level) { level_ = level; }

  // The controller at the top of the root's presentation chain.
  std::shared_ptr<ViewController> topMostViewController() const;

private:
  friend class Application;
  std::shared_ptr<ViewController> root_;
  bool isKey_ = false;
  bool registered_ = false;
  double level_ = 0;
};

}  // namespace ui
