/*
 * Declares a stack container, the bar it shows and the colour sets that bar can carry. The bar and
 * its appearances store settings for others to read. The stack itself lives in the base class's
 * children, and the private replaceStack carries out the changes asked for by the public calls.
 * The bar exists as soon as the controller does, and loadView later places it in the view.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/screens/NavigationItem.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace ui {

// Colours and text attributes of a navigation bar.
class NavigationBarAppearance : public Object {
public:
  // Starts with all four colours unset.
  static std::shared_ptr<NavigationBarAppearance> make() { return std::make_shared<NavigationBarAppearance>(); }
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = std::move(color); }
  // The title's foreground colour (the only text attribute used).
  const std::optional<Color>& titleForegroundColor() const { return titleColor_; }
  void setTitleForegroundColor(std::optional<Color> color) { titleColor_ = std::move(color); }
  const std::optional<Color>& largeTitleForegroundColor() const { return largeTitleColor_; }
  void setLargeTitleForegroundColor(std::optional<Color> color) { largeTitleColor_ = std::move(color); }
  const std::optional<Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> color) { shadowColor_ = std::move(color); }

private:
  // An empty value means that no colour was given, which differs from a clear or black one.
  // Passing nullopt to a setter returns to that state.
  std::optional<Color> backgroundColor_;
  std::optional<Color> titleColor_;
  std::optional<Color> largeTitleColor_;
  std::optional<Color> shadowColor_;
};

// Appearances are held by shared pointer, not copied. If one object is set as both standard and
// compact, a change to it shows in both.
class NavigationBar : public View {
public:
  std::string typeName() const override { return "NavigationBar"; }
  bool prefersLargeTitles() const { return prefersLargeTitles_; }
  void setPrefersLargeTitles(bool prefers) { prefersLargeTitles_ = prefers; }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent) { translucent_ = translucent; }
  const std::optional<Color>& barTintColor() const { return barTint_; }
  void setBarTintColor(std::optional<Color> color) { barTint_ = std::move(color); }
  const std::shared_ptr<NavigationBarAppearance>& standardAppearance() const { return standard_; }
  void setStandardAppearance(std::shared_ptr<NavigationBarAppearance> a) { standard_ = std::move(a); }
  const std::shared_ptr<NavigationBarAppearance>& compactAppearance() const { return compact_; }
  void setCompactAppearance(std::shared_ptr<NavigationBarAppearance> a) { compact_ = std::move(a); }
  const std::shared_ptr<NavigationBarAppearance>& scrollEdgeAppearance() const { return scrollEdge_; }
  void setScrollEdgeAppearance(std::shared_ptr<NavigationBarAppearance> a) { scrollEdge_ = std::move(a); }

private:
  bool prefersLargeTitles_ = false;
  bool translucent_ = true;
  std::optional<Color> barTint_;
  // Present from the start, so callers can adjust it without making one.
  std::shared_ptr<NavigationBarAppearance> standard_ = NavigationBarAppearance::make();
  // This and the scroll-edge appearance stay null until set, so readers must test them.
  std::shared_ptr<NavigationBarAppearance> compact_;
  std::shared_ptr<NavigationBarAppearance> scrollEdge_;
};

// A stack of controllers; the top one's view fills the container's view and
// only the top one appears with the container.
class NavigationController : public ViewController {
public:
  NavigationController();
  explicit NavigationController(std::shared_ptr<ViewController> root);
  // Hands both names to the base class and starts with an empty stack.
  NavigationController(std::optional<std::string> nibName, std::optional<std::string> bundle);
  static std::shared_ptr<NavigationController> make(std::shared_ptr<ViewController> root = nullptr) {
    // A null root takes the default constructor, which gives an empty stack.
    return root ? std::make_shared<NavigationController>(std::move(root)) : std::make_shared<NavigationController>();
  }
  std::string typeName() const override { return "NavigationController"; }

  // The live list, root first. It changes with the next push or pop, so copy it before changing
  // the stack inside a loop.
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
  // Null entries are dropped. If an entry is contained elsewhere or presented, the current stack
  // stays as it is.
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
  // Null when the stack is empty.
  std::shared_ptr<ViewController> topViewController() const;
  // The top controller, or what it presents.
  std::shared_ptr<ViewController> visibleViewController() const;
  // Pushing a controller that already has a parent does nothing.
  void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
  // Never pops the root.
  std::shared_ptr<ViewController> popViewController(bool animated);
  // Answers the popped controllers from lower to higher, or an empty list when only the root is
  // there.
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  // The given controller stays and becomes the top one; those above it are returned.
  std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController& controller, bool animated);

  // The same bar for the controller's whole life, so it can be set up before the view is loaded.
  const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
  bool isNavigationBarHidden() const { return bar_->isHidden(); }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  // The bar's back button: pops the top controller. Answers whether it popped.
  bool tapBackButton();

  void loadView() override;

protected:
  std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

private:
  // Takes the wanted stack by value, because the children change while it runs.
  void replaceStack(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  // Does nothing before the view is loaded; loadView calls it once the container is ready.
  void showTopView();
  // Not replaced after construction, so the code uses it without a null test.
  std::shared_ptr<NavigationBar> bar_ = std::make_shared<NavigationBar>();
};

}  // namespace ui
