#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/URL.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace ui {

using ActivityItem = std::variant<std::string, platform::URL, std::shared_ptr<Image>>;

// The share sheet: records the items; tests complete it.
class ActivityViewController : public ViewController {
public:
  // The chosen activity (none when cancelled) and whether it completed.
  using CompletionHandler = std::function<void(std::optional<std::string> activityType, bool completed)>;

  explicit ActivityViewController(std::vector<ActivityItem> activityItems) : items_(std::move(activityItems)) {}
  static std::shared_ptr<ActivityViewController> make(std::vector<ActivityItem> activityItems) {
    return std::make_shared<ActivityViewController>(std::move(activityItems));
  }
  std::string typeName() const override { return "ActivityViewController"; }

  const std::vector<ActivityItem>& activityItems() const { return items_; }
  void setCompletionHandler(CompletionHandler handler) { completion_ = std::move(handler); }
  // The user picks an activity (or cancels with none); the sheet closes.
  void simulateCompletion(std::optional<std::string> activityType, bool completed) {
    auto handler = completion_;
    dismiss(true, [handler, activityType, completed] {
      if (handler) handler(activityType, completed);
    });
  }

private:
  std::vector<ActivityItem> items_;
  CompletionHandler completion_;
};

}  // namespace ui
