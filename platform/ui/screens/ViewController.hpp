#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app/Action.hpp"
#include "platform/ui/app/Responder.hpp"
#include "platform/ui/app/View.hpp"

namespace ui {

class NavigationController;
class NavigationItem;
class BarButtonItem;

enum class ModalPresentationStyle {
  automatic,
  pageSheet,
  formSheet,
  fullScreen,
  overFullScreen,
  currentContext,
  overCurrentContext,
  popover,
  custom,
  none
};

// Where a popover or an action sheet points.
class PopoverPresentationController : public Object {
public:
  std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
  void setSourceView(const std::shared_ptr<View>& view) { sourceView_ = view; }
  Rect sourceRect() const { return sourceRect_; }
  void setSourceRect(Rect rect) { sourceRect_ = rect; }
  std::shared_ptr<BarButtonItem> barButtonItem() const { return barButtonItem_.lock(); }
  void setBarButtonItem(const std::shared_ptr<BarButtonItem>& item) { barButtonItem_ = item; }

private:
  Weak<View> sourceView_;
  Rect sourceRect_;
  std::weak_ptr<BarButtonItem> barButtonItem_;
};

// A screen's controller. Its view loads on first access (loadView, then
// viewDidLoad). The appearance calls run when it enters or leaves a visible
// window: as a window's root, by push and pop, by present and dismiss. The
// will- calls come at once, the did- calls and completions after the
// transition (transitionDuration when animated, else on the next main-loop turn).
class ViewController : public Responder {
public:
  static constexpr double transitionDuration = 0.35;
  enum class Appearance { disappeared, appearing, appeared, disappearing };

  ViewController() = default;
  // The nib-based initialiser of the platform: no nib is ever loaded here.
  ViewController(std::optional<std::string> nibName, std::optional<std::string> bundle) : nibName_(std::move(nibName)) {
    (void)bundle;
  }
  ~ViewController() override;
  static std::shared_ptr<ViewController> make() { return std::make_shared<ViewController>(); }
  virtual std::string typeName() const { return "ViewController"; }

  const std::shared_ptr<View>& view();
  View* viewIfLoaded() const { return view_.get(); }
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);
  void loadViewIfNeeded() { (void)view(); }
  const std::optional<std::string>& nibName() const { return nibName_; }

  const std::optional<std::string>& title() const { return title_; }
  // Also the navigation item's title.
  void setTitle(std::optional<std::string> title);
  const std::shared_ptr<NavigationItem>& navigationItem();
  const std::vector<KeyCommand>& keyCommands() const { return keyCommands_; }
  void addKeyCommand(KeyCommand command) { keyCommands_.push_back(std::move(command)); }
  UserInterfaceStyle overrideUserInterfaceStyle() const { return overrideStyle_; }
  void setOverrideUserInterfaceStyle(UserInterfaceStyle style) { overrideStyle_ = style; }
  std::shared_ptr<LayoutGuide> safeAreaLayoutGuide() { return view()->safeAreaLayoutGuide(); }

  // Containment.
  std::shared_ptr<ViewController> parent() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
  void addChild(const std::shared_ptr<ViewController>& child);
  void removeFromParent();
  // The nearest navigation controller among the ancestors.
  std::shared_ptr<NavigationController> navigationController() const;

  // Presentation. A controller presents through its outermost container. A
  // second presentation from a container that already presents is refused.
  void present(const std::shared_ptr<ViewController>& controller, bool animated,
               std::function<void()> completion = nullptr);
  // Dismisses what this controller (or its container) presents; when it
  // presents nothing but was presented, dismisses itself; else does nothing.
  void dismiss(bool animated, std::function<void()> completion = nullptr);
  std::shared_ptr<ViewController> presentedViewController() const;
  std::shared_ptr<ViewController> presentingViewController() const;
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
  bool isModalInPresentation() const { return modalInPresentation_; }
  void setModalInPresentation(bool modal) { modalInPresentation_ = modal; }
  // Present for popover-style presentation; see AlertController for action sheets.
  virtual std::shared_ptr<PopoverPresentationController> popoverPresentationController();

  // Appearance.
  Appearance appearance() const { return appearance_; }
  bool isVisible() const { return appearance_ == Appearance::appearing || appearance_ == Appearance::appeared; }
  void beginAppearanceTransition(bool isAppearing, bool animated);
  void endAppearanceTransition();

  // Hooks.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void traitCollectionDidChange(const TraitCollection& previous) { (void)previous; }
  virtual void willMoveToParent(ViewController* parent) { (void)parent; }
  virtual void didMoveToParent(ViewController* parent) { (void)parent; }

protected:
  // The children that appear and disappear with this controller.
  virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const { return children_; }
  // Runs `step` once the transition is over.
  static void afterTransition(bool animated, std::function<void()> step);

private:
  friend class NavigationController;
  friend class Window;
  ViewController* outermost();
  bool hidesPresenter() const;

  std::shared_ptr<View> view_;
  bool loadingView_ = false;
  std::optional<std::string> nibName_;
  std::optional<std::string> title_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::vector<KeyCommand> keyCommands_;
  UserInterfaceStyle overrideStyle_ = UserInterfaceStyle::unspecified;
  Weak<ViewController> parent_;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  Weak<ViewController> presenting_;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::automatic;
  bool modalInPresentation_ = false;
  std::shared_ptr<PopoverPresentationController> popover_;
  Appearance appearance_ = Appearance::disappeared;
  bool appearanceAnimated_ = false;
};

}  // namespace ui
