#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Talvik/ui/kit/StatusBarProtocol.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// Stacks the chat screen's banners at the top of its safe area, highest
// priority first, fades those that come and go over 0.3 s, and keeps the
// content below (the message table) starting under the last visible banner.
// One per chat screen, held in a shared_ptr (a banner whose deferred hide
// fires reaches it through a weak link); main thread only.
class StatusBarManager : public std::enable_shared_from_this<StatusBarManager> {
public:
  StatusBarManager();
  StatusBarManager(const StatusBarManager&) = delete;
  StatusBarManager& operator=(const StatusBarManager&) = delete;

  void setup(const std::shared_ptr<ui::View>& parentView, const std::shared_ptr<ui::View>& contentBelow,
             const ui::LayoutItem& safeAreaGuide);
  // Replaces a banner registered under the same identifier.
  void registerStatusBar(const std::shared_ptr<StatusBarProtocol>& statusBar);

  void show(const std::string& identifier);
  void hide(const std::string& identifier);
  // Shows or hides the banner registered under `identifier`.
  void request(const std::string& identifier, bool visible);
  void show(const std::shared_ptr<StatusBarProtocol>& statusBar);
  void hide(const std::shared_ptr<StatusBarProtocol>& statusBar);
  void updateVisibility();

  std::shared_ptr<ui::View> parentView() const { return parentView_.lock(); }
  std::shared_ptr<ui::View> contentBelowStatusBars() const { return contentBelowStatusBars_.lock(); }
  const std::shared_ptr<ui::StackView>& stackView() const { return stackView_; }
  const std::vector<std::shared_ptr<StatusBarProtocol>>& statusBars() const { return statusBars_; }
  const std::shared_ptr<ui::LayoutConstraint>& contentTopToStackViewBottomConstraint() const {
    return contentTopToStackViewBottomConstraint_;
  }
  const std::shared_ptr<ui::LayoutConstraint>& contentTopToSafeAreaConstraint() const {
    return contentTopToSafeAreaConstraint_;
  }

private:
  std::shared_ptr<StatusBarProtocol> registered(const std::string& identifier) const;
  void setWanted(const std::shared_ptr<StatusBarProtocol>& statusBar, bool visible);
  std::vector<std::shared_ptr<StatusBarProtocol>> sortedVisibleStatusBars() const;
  void rebuildStack(const std::vector<std::shared_ptr<StatusBarProtocol>>& visible,
                    const std::vector<std::shared_ptr<ui::View>>& current);
  void switchContentConstraint(bool anyVisible);

  ui::Weak<ui::View> parentView_;
  ui::Weak<ui::View> contentBelowStatusBars_;
  std::shared_ptr<ui::StackView> stackView_;
  std::vector<std::shared_ptr<StatusBarProtocol>> statusBars_;
  std::shared_ptr<ui::LayoutConstraint> contentTopToStackViewBottomConstraint_;
  std::shared_ptr<ui::LayoutConstraint> contentTopToSafeAreaConstraint_;
};

}  // namespace talvik
