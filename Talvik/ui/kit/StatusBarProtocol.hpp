#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/app/View.hpp"
#include "platform/ui/controls/Label.hpp"

namespace talvik {

// Where a banner stands in the stack: higher weights sit higher.
enum class StatusBarPriority { low, medium, high, critical };

constexpr int weight(StatusBarPriority priority) { return static_cast<int>(priority) * 100; }

// A thin banner that the chat screen's StatusBarManager stacks above the
// message list. Only views are banners.
class StatusBarProtocol : public ui::View {
public:
  using ui::View::View;

  virtual StatusBarPriority priority() const = 0;
  // The banner type's own name; show and hide requests find banners by it.
  virtual std::string identifier() const { return typeName(); }

  // Whether the banner is wanted on screen; false until first set.
  virtual bool shouldBeVisible() const { return shouldBeVisible_.value_or(false); }
  virtual void setShouldBeVisible(bool visible) { shouldBeVisible_ = visible; }

  // Right before the banner fades in or out.
  virtual void willShow() {}
  virtual void willHide() {}

  // Set by the manager that registers the banner: a banner whose flag changes
  // on its own (a deferred hide) asks it to rebuild the stack through this.
  void setVisibilityDidChange(std::function<void()> handler) { visibilityDidChange_ = std::move(handler); }

protected:
  // A banner's text: subheadline, as many lines as it needs, placed by constraints.
  static std::shared_ptr<ui::Label> makeInfoLabel(const std::string& text, std::optional<ui::Color> color);

  const std::optional<bool>& storedShouldBeVisible() const { return shouldBeVisible_; }
  void storeShouldBeVisible(std::optional<bool> visible) { shouldBeVisible_ = visible; }
  void notifyVisibilityDidChange() {
    if (visibilityDidChange_) visibilityDidChange_();
  }

private:
  std::optional<bool> shouldBeVisible_;
  std::function<void()> visibilityDidChange_;
};

}  // namespace talvik
