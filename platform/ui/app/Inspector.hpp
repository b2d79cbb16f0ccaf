#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/app/View.hpp"

namespace ui {

class AlertController;
class ViewController;

// Read-only walks over the view and controller trees, for tests and hosts.
class Inspector {
public:
  // The root and every descendant, depth-first, parents before children.
  static std::vector<std::shared_ptr<View>> allViews(View& root);
  template <class T>
  static std::vector<std::shared_ptr<T>> findAll(View& root) {
    std::vector<std::shared_ptr<T>> found;
    for (auto& view : allViews(root))
      if (auto typed = std::dynamic_pointer_cast<T>(view)) found.push_back(typed);
    return found;
  }
  template <class T>
  static std::shared_ptr<T> findFirst(View& root) {
    auto all = findAll<T>(root);
    return all.empty() ? nullptr : all.front();
  }
  static std::vector<std::shared_ptr<View>> findByTag(View& root, int tag);
  static std::vector<std::shared_ptr<View>> findByAccessibilityIdentifier(View& root, const std::string& identifier);
  static std::vector<std::shared_ptr<View>> findByAccessibilityLabel(View& root, const std::string& label);
  // Labels, buttons (current title), text fields and text views showing exactly `text`.
  static std::vector<std::shared_ptr<View>> findByText(View& root, const std::string& text);
  // The text a view shows, if it shows any.
  static std::optional<std::string> textOf(const View& view);

  // The controller, then what it presents, and so on.
  static std::vector<std::shared_ptr<ViewController>> presentationChain(const std::shared_ptr<ViewController>& root);
  // Alerts presented in any window, bottom first.
  static std::vector<std::shared_ptr<AlertController>> alertsOnScreen();
  // One line per view, indented by depth: type, frame, tag, identifier, text, hidden.
  static std::string describe(View& root);
};

}  // namespace ui
