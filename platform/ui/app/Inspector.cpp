/*
 * Walks view trees and presentation chains to find views, read their text and print an indented
 * dump. The findBy functions share filter(), which takes a flat list from allViews() and keeps
 * what the predicate accepts, so results come in depth-first order. describe() walks the tree
 * itself because it needs the depth of each view.
 */
#include "platform/ui/app/Inspector.hpp"

#include <functional>
#include <sstream>

#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/text/TextField.hpp"
#include "platform/ui/text/TextView.hpp"
#include "platform/ui/app/Window.hpp"

namespace ui {

std::vector<std::shared_ptr<View>> Inspector::allViews(View& root) {
  std::vector<std::shared_ptr<View>> all;
  // A named std::function lets the lambda call itself; it captures locals by reference, so it must
  // not outlive this call.
  std::function<void(const std::shared_ptr<View>&)> visit = [&](const std::shared_ptr<View>& view) {
    all.push_back(view);
    for (auto& subview : view->subviews()) visit(subview);
  };
  if (auto shared = root.sharedAs<View>()) {
    visit(shared);
  } else {
    // When sharedAs() gives nothing there is no handle to list for the root, so the result starts
    // with its subviews.
    for (auto& subview : root.subviews()) visit(subview);
  }
  return all;
}

namespace {
std::vector<std::shared_ptr<View>> filter(View& root, const std::function<bool(const View&)>& matches) {
  std::vector<std::shared_ptr<View>> found;
  for (auto& view : Inspector::allViews(root))
    if (matches(*view)) found.push_back(view);
  return found;
}
}  // namespace

std::vector<std::shared_ptr<View>> Inspector::findByTag(View& root, int tag) {
  return filter(root, [tag](const View& v) { return v.tag() == tag; });
}

std::vector<std::shared_ptr<View>> Inspector::findByAccessibilityIdentifier(View& root, const std::string& identifier) {
  return filter(root, [&](const View& v) { return v.accessibilityIdentifier() == identifier; });
}

std::vector<std::shared_ptr<View>> Inspector::findByAccessibilityLabel(View& root, const std::string& label) {
  return filter(root, [&](const View& v) { return v.accessibilityLabel() == label; });
}

std::optional<std::string> Inspector::textOf(const View& view) {
  if (auto* label = dynamic_cast<const Label*>(&view)) return label->text();
  if (auto* button = dynamic_cast<const Button*>(&view)) return button->currentTitle();
  if (auto* field = dynamic_cast<const TextField*>(&view)) return field->text();
  if (auto* textView = dynamic_cast<const TextView*>(&view)) return textView->text();
  return std::nullopt;
}

std::vector<std::shared_ptr<View>> Inspector::findByText(View& root, const std::string& text) {
  return filter(root, [&](const View& v) {
    // A button's own title label is found through the button.
    if (auto* parent = dynamic_cast<const Button*>(v.superviewPointer()); parent && dynamic_cast<const Label*>(&v))
      return false;
    // An optional without a value never equals a string, so views without text do not match even
    // when `text` is empty.
    return textOf(v) == text;
  });
}

std::vector<std::shared_ptr<ViewController>> Inspector::presentationChain(const std::shared_ptr<ViewController>& root) {
  std::vector<std::shared_ptr<ViewController>> chain;
  // A null root gives an empty chain, so in alertsOnScreen() a window without a root controller
  // simply adds nothing.
  for (auto controller = root; controller; controller = controller->presentedViewController())
    chain.push_back(controller);
  return chain;
}

std::vector<std::shared_ptr<AlertController>> Inspector::alertsOnScreen() {
  std::vector<std::shared_ptr<AlertController>> alerts;
  for (auto& window : Application::shared().windows()) {
    if (!window->isVisible()) continue;
    for (auto& controller : presentationChain(window->rootViewController()))
      if (auto alert = std::dynamic_pointer_cast<AlertController>(controller)) alerts.push_back(alert);
  }
  return alerts;
}

std::string Inspector::describe(View& root) {
  std::ostringstream out;
  std::function<void(View&, int)> visit = [&](View& view, int depth) {
    Rect f = view.frame();
    // Two spaces per level, so a view at depth 3 starts after 3 * 2 = 6 spaces.
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << view.typeName() << " (" << f.origin.x << ' '
        << f.origin.y << "; " << f.size.width << " x " << f.size.height << ')';
    // Tag 0 counts as unset. The parts from here on appear only when they apply, so a visible view
    // with no tag, identifier or text prints just its type and frame.
    if (view.tag() != 0) out << " tag=" << view.tag();
    if (view.accessibilityIdentifier()) out << " id=\"" << *view.accessibilityIdentifier() << '"';
    if (auto text = textOf(view)) out << " text=\"" << *text << '"';
    if (view.isHidden()) out << " hidden";
    out << '\n';
    for (auto& subview : view.subviews()) visit(*subview, depth + 1);
  };
  visit(root, 0);
  return out.str();
}

}  // namespace ui
