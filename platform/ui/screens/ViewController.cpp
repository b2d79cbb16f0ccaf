/*
 * Gives screens their lazily loaded views, their parent and child links, modal presentation and
 * appearance calls. present and dismiss work on the outermost container, change the links at once
 * and begin the appearance changes. The matching end calls and the completion run later on the
 * main queue through afterTransition. Containers pass both halves on to the controllers named by
 * childrenForAppearance.
 */
#include "platform/ui/screens/ViewController.hpp"

#include <algorithm>

#include "platform/dispatch/Queue.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/graphics/Screen.hpp"
#include "platform/ui/app/Window.hpp"

namespace ui {

ViewController::~ViewController() {
  // Others may still share the view and the children, so their pointers back here are cleared. The
  // owner test spares a view that another controller has since taken over.
  if (view_ && view_->owningController_.get() == this) view_->owningController_ = nullptr;
  for (auto& child : children_) child->parent_ = nullptr;
}

// Loads the view on first use and then calls viewDidLoad. The loadingView_ flag lets loadView call
// view() without starting a second load; until setView has run, that inner call gets a null view.
const std::shared_ptr<View>& ViewController::view() {
  if (!view_ && !loadingView_) {
    loadingView_ = true;
    loadView();
    // Covers a loadView override that sets no view.
    if (!view_) setView(std::make_shared<View>(Screen::main().bounds()));
    loadingView_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::main().bounds())); }

void ViewController::setView(std::shared_ptr<View> view) {
  // The old view is released only if it still names this controller as its owner.
  if (view_ && view_->owningController_.get() == this) view_->owningController_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->owningController_ = this;
}

void ViewController::setTitle(std::optional<std::string> title) {
  title_ = title;
  navigationItem()->setTitle(std::move(title));
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItem() {
  // Starts from the controller's title, so one stored earlier is not lost.
  if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
  return navigationItem_;
}

// MARK: containment

void ViewController::addChild(const std::shared_ptr<ViewController>& child) {
  // Adding a present child again does nothing, so its place in the list is kept.
  if (!child || child.get() == this || child->parent_.get() == this) return;
  // A child has one parent at a time, so it leaves the old one first. The closing
  // didMoveToParent(this) is left to the caller, as replaceStack does.
  child->removeFromParent();
  child->willMoveToParent(this);
  children_.push_back(child);
  child->parent_ = this;
}

void ViewController::removeFromParent() {
  ViewController* parent = parent_.get();
  if (!parent) return;
  // The parent's list may hold the last reference, and the erase below would then destroy this
  // object before didMoveToParent runs.
  auto keepAlive = sharedAs<ViewController>();
  parent_ = nullptr;
  std::erase_if(parent->children_, [this](auto& c) { return c.get() == this; });
  didMoveToParent(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  // Starts at the parent, so a navigation controller never reports itself, and the nearest one
  // wins.
  for (ViewController* ancestor = parent_.get(); ancestor; ancestor = ancestor->parent_.get())
    if (auto* navigation = dynamic_cast<NavigationController*>(ancestor))
      return navigation->sharedAs<NavigationController>();
  return nullptr;
}

// Presentation links are kept on this controller, so a child and its container share one presented
// screen.
ViewController* ViewController::outermost() {
  ViewController* top = this;
  while (ViewController* up = top->parent_.get()) top = up;
  return top;
}

// MARK: presentation

bool ViewController::hidesPresenter() const {
  return presentationStyle_ == ModalPresentationStyle::fullScreen ||
         presentationStyle_ == ModalPresentationStyle::currentContext;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
  // Walks up because present stores the link on the outermost container, not on the child that
  // asked.
  for (const ViewController* c = this; c; c = c->parent_.get())
    if (c->presented_) return c->presented_;
  return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  for (const ViewController* c = this; c; c = c->parent_.get())
    if (auto presenter = c->presenting_.lock()) return presenter;
  return nullptr;
}

std::shared_ptr<PopoverPresentationController> ViewController::popoverPresentationController() {
  if (presentationStyle_ != ModalPresentationStyle::popover) return nullptr;
  if (!popover_) popover_ = std::make_shared<PopoverPresentationController>();
  return popover_;
}

void ViewController::present(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion) {
  ViewController* presenter = outermost();
  if (!controller || controller.get() == presenter) return;
  if (presenter->presented_) {
    platform::Console::print("Attempt to present " + controller->typeName() + " on " + presenter->typeName() +
                             " which is already presenting " + presenter->presented_->typeName());
    return;
  }
  // A controller that is already presented, or sits inside a container, cannot be presented.
  if (controller->presenting_ || controller->parent_) return;

  auto presenterShared = presenter->sharedAs<ViewController>();
  presenter->presented_ = controller;
  controller->presenting_ = presenter;
  controller->beingPresented_ = true;
  // Without a window the links are still made, but the view is not placed anywhere.
  if (Window* window = presenter->view()->windowPointer()) {
    controller->view()->setFrame(window->bounds());
    window->addSubview(controller->view());
  }
  bool visible = presenter->isVisible();
  bool hides = controller->hidesPresenter();
  // Only a presenter that will be covered gets disappearance calls, and they begin before the new
  // screen's.
  if (visible && hides) presenter->beginAppearanceTransition(false, animated);
  if (visible) controller->beginAppearanceTransition(true, animated);
  // Holding both controllers keeps them alive until the end calls are made. The visibility found
  // at the start is captured so that the ends match the begins.
  afterTransition(animated, [controller, presenterShared, visible, hides, completion = std::move(completion)] {
    controller->beingPresented_ = false;
    if (visible) controller->endAppearanceTransition();
    if (visible && hides) presenterShared->endAppearanceTransition();
    if (completion) completion();
  });
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
  ViewController* container = outermost();
  // What the container presents goes first; the container itself closes only if it presents
  // nothing. If A presents B and B presents C, dismissing from A closes B and C, while dismissing
  // from B or C closes C.
  std::shared_ptr<ViewController> target = container->presented_;
  if (!target && container->presenting_) target = container->sharedAs<ViewController>();
  // With nothing to dismiss, the completion is not called.
  if (!target) return;
  auto presenter = target->presenting_.lock();
  if (!presenter) return;

  // Everything presented above the target goes with it.
  std::vector<std::shared_ptr<ViewController>> chain;
  // Collected before the loop below clears the links it follows.
  for (auto c = target; c; c = c->presented_) chain.push_back(c);
  presenter->presented_ = nullptr;
  for (auto& c : chain) {
    c->presenting_ = nullptr;
    c->presented_ = nullptr;
    c->beingDismissed_ = true;
  }
  // The topmost screen starts to disappear first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if ((*it)->isVisible()) (*it)->beginAppearanceTransition(false, animated);
  // The presenter is told it appears only if the target had hidden it and its window is visible.
  // Under an alert it never disappeared, so it gets no calls.
  bool presenterWillShow = target->hidesPresenter() && presenter->appearance_ == Appearance::disappeared &&
                           presenter->view()->windowPointer() && presenter->view()->windowPointer()->isVisible();
  if (presenterWillShow) presenter->beginAppearanceTransition(true, animated);
  afterTransition(animated, [chain, presenter, presenterWillShow, completion = std::move(completion)] {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      auto& c = *it;
      // The views stay in place until the transition time is over.
      if (c->isViewLoaded()) c->view_->removeFromSuperview();
      c->beingDismissed_ = false;
      // Does nothing for a controller whose transition was never begun.
      c->endAppearanceTransition();
    }
    if (presenterWillShow) presenter->endAppearanceTransition();
    if (completion) completion();
  });
}

void ViewController::afterTransition(bool animated, std::function<void()> step) {
  // Without animation the delay is zero, but the step is still queued, so the caller goes on
  // before it runs.
  double delay = animated && View::areAnimationsEnabled() ? transitionDuration : 0;
  platform::dispatch::Queue::main()->asyncAfter(platform::dispatch::seconds(delay), std::move(step));
}

// MARK: appearance

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
  // A request that agrees with the current visibility is dropped, so callers need not check first.
  if (isAppearing == isVisible()) return;
  auto keepAlive = sharedAs<ViewController>();
  (void)view();
  appearanceAnimated_ = animated;
  // Set before the hooks run, so they already see the new state.
  appearance_ = isAppearing ? Appearance::appearing : Appearance::disappearing;
  if (isAppearing)
    viewWillAppear(animated);
  else
    viewWillDisappear(animated);
  // The container's own hook comes before those of its children.
  for (auto& child : childrenForAppearance()) child->beginAppearanceTransition(isAppearing, animated);
}

void ViewController::endAppearanceTransition() {
  auto keepAlive = sharedAs<ViewController>();
  // The stored state decides which hook runs. If a disappearance began before the appearance
  // ended, the first end call reports the disappearance and the second finds a settled state and
  // returns.
  if (appearance_ == Appearance::appearing) {
    appearance_ = Appearance::appeared;
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == Appearance::disappearing) {
    appearance_ = Appearance::disappeared;
    viewDidDisappear(appearanceAnimated_);
  } else {
    return;
  }
  for (auto& child : childrenForAppearance()) child->endAppearanceTransition();
}

}  // namespace ui
