#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Talvik/ui/kit/StatusBarProtocol.hpp"
#include "platform/dispatch/Time.hpp"
#include "platform/dispatch/Timer.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"

namespace talvik {

// The banner that says the device is offline. Once shown it stays at least
// minimumVisibleTime, so a flapping connection does not make it blink: an
// earlier hide takes effect when the rest of that time has passed, and never
// sooner than minimumHideDelay after the request. Main thread only; the
// deferred hide runs on a main-loop timer.
class NoInternetView : public StatusBarProtocol {
public:
  static constexpr double minimumVisibleTime = 1.5;
  static constexpr double minimumHideDelay = 0.1;

  explicit NoInternetView(ui::Rect frame = {});
  ~NoInternetView() override;
  std::string typeName() const override { return "NoInternetView"; }

  StatusBarPriority priority() const override { return StatusBarPriority::low; }
  void setShouldBeVisible(bool visible) override;
  void willShow() override;
  void willHide() override;

  const std::shared_ptr<ui::ImageView>& iconView();
  const std::shared_ptr<ui::Label>& infoLabel();

  std::optional<platform::dispatch::TimePoint> lastShowTime() const { return lastShowTime_; }
  bool hasPendingHide() const { return hideTimer_ != nullptr; }

private:
  void scheduleDeferredHide(double delay);
  void cancelDeferredHide();
  void deferredHideFired(std::uint64_t generation);

  std::shared_ptr<ui::ImageView> iconView_;
  std::shared_ptr<ui::Label> infoLabel_;
  std::optional<platform::dispatch::TimePoint> lastShowTime_;
  std::shared_ptr<platform::dispatch::Timer> hideTimer_;
  // Counts visibility requests: a deferred hide made before a later request
  // does nothing when it fires.
  std::uint64_t generation_ = 0;
};

}  // namespace talvik
