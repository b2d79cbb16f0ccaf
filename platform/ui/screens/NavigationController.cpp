/*
 * Runs a navigation stack kept in the base class's children, with the top controller last. Pushes,
 * pops and setViewControllers each work out the stack they want and hand it to replaceStack, which
 * changes the parents, starts the appearance calls and has showTopView swap the views.
 */
#include "platform/ui/screens/NavigationController.hpp"

#include <algorithm>

#include "platform/graphics/Screen.hpp"
#include "platform/ui/app/Identical.hpp"

namespace ui {

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  // addChild also takes the root out of any parent it had.
  if (root) addChild(root);
}

NavigationController::NavigationController(std::optional<std::string> nibName, std::optional<std::string> bundle)
    : ViewController(std::move(nibName), std::move(bundle)) {}

void NavigationController::loadView() {
  setView(std::make_shared<View>(Screen::main().bounds()));
  bar_->setFrame(Rect::make(0, 0, Screen::main().bounds().width(), 44));
  // The bar must be in the container first, because showTopView inserts the top view below it.
  viewIfLoaded()->addSubview(bar_);
  showTopView();
}

// The base class forwards appearance calls to this list, so covered controllers receive none.
std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
  auto top = topViewController();
  if (!top) return {};
  return {top};
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return children().empty() ? nullptr : children().back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  if (auto presented = presentedViewController()) return presented;
  return topViewController();
}

void NavigationController::showTopView() {
  View* container = viewIfLoaded();
  if (!container) return;
  auto top = topViewController();
  // Covered controllers lose their place in the container but keep their loaded views for when
  // they are on top again.
  for (auto& child : children())
    if (child != top && child->isViewLoaded()) child->viewIfLoaded()->removeFromSuperview();
  if (!top) return;
  auto& topView = top->view();
  if (topView->superviewPointer() != container) {
    topView->setFrame(container->bounds());
    container->insertSubviewBelow(topView, *bar_);
  }
}

// Turns the current stack into the requested one. From [A, B, C] to [A, D], B and C leave, D is
// added, and the transition runs from C to D.
void NavigationController::replaceStack(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
  // Read before the children change, since it is needed later to tell whether the top changed.
  auto oldTop = topViewController();
  std::erase(controllers, nullptr);
  for (auto& controller : controllers) {
    if (controller->parent().get() == this) continue;
    // One controller that is contained elsewhere or presented refuses the whole request, before
    // anything has been altered.
    if (controller->parent() || controller->presentingViewController()) return;
  }
  // A copy, because removeFromParent erases from the list being walked.
  auto old = children();
  for (auto& controller : old) {
    if (std::find(controllers.begin(), controllers.end(), controller) == controllers.end()) {
      controller->willMoveToParent(nullptr);
      controller->removeFromParent();
      if (View* gone = controller->viewIfLoaded(); gone && gone->superviewPointer() == viewIfLoaded())
        gone->removeFromSuperview();
    }
  }
  // addChild only appends. Going from [A, B] to [D, B] leaves [B, D] after this loop, so the list
  // is then assigned as a whole.
  for (auto& controller : controllers) {
    if (controller->parent().get() != this) addChild(controller);
  }
  // Keep the requested order.
  children_ = controllers;
  // Kept controllers get this call too, not only the new ones.
  for (auto& controller : controllers) controller->didMoveToParent(this);
  auto newTop = topViewController();
  // Changes below an unchanged top need no view swap and no appearance calls.
  if (oldTop == newTop) return;
  if (newTop) (void)newTop->view();
  // While the container is off screen only the views are swapped; the new top gets its appearance
  // calls when the container appears.
  bool visible = isVisible();
  if (visible && oldTop) oldTop->beginAppearanceTransition(false, animated);
  if (visible && newTop) newTop->beginAppearanceTransition(true, animated);
  showTopView();
  if (!visible) return;
  // The captured pointers keep a popped controller alive until its disappearance has been
  // reported.
  afterTransition(animated, [oldTop, newTop] {
    if (oldTop) oldTop->endAppearanceTransition();
    if (newTop) newTop->endAppearanceTransition();
  });
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
  replaceStack(std::move(controllers), animated);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
  if (!controller || controller->parent() || controller.get() == this) return;
  auto stack = children();
  stack.push_back(controller);
  replaceStack(std::move(stack), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  if (children().size() < 2) return nullptr;
  auto popped = children().back();
  auto stack = children();
  stack.pop_back();
  replaceStack(std::move(stack), animated);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  if (children().size() < 2) return {};
  // Copied before replaceStack changes the children. From [A, B, C] the result is [B, C].
  std::vector<std::shared_ptr<ViewController>> popped(children().begin() + 1, children().end());
  replaceStack({children().front()}, animated);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController& target,
                                                                                       bool animated) {
  auto found = findIdentical(children(), target);
  // An unknown target, or one already on top, pops nothing. The end test comes first because found
  // + 1 is valid only for a real match.
  if (found == children().end() || found + 1 == children().end()) return {};
  std::vector<std::shared_ptr<ViewController>> popped(found + 1, children().end());
  std::vector<std::shared_ptr<ViewController>> stack(children().begin(), found + 1);
  replaceStack(std::move(stack), animated);
  return popped;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) { bar_->setHidden(hidden); }

bool NavigationController::tapBackButton() {
  // A hidden bar offers no button to tap.
  if (bar_->isHidden()) return false;
  return popViewController(true) != nullptr;
}

}  // namespace ui
