/*
 * Keeps a set of banners and shows the wanted ones stacked above the content. A request sets the
 * banner's own flag, then updateVisibility() collects the flagged banners by priority and rebuilds
 * the stack inside an animation. The flags are the source of truth, and the stack is derived from
 * them each time. The manager has to be owned by a shared_ptr, since its callbacks reach it
 * through weak_from_this() and do nothing otherwise.
 */
#include "Talvik/ui/kit/StatusBarManager.hpp"

#include <algorithm>

#include "platform/foundation/Console.hpp"

namespace talvik {

namespace {

void print(const std::string& line) { platform::Console::print("StatusBarManager: " + line); }

// ["A", "B"]
std::string listed(const std::vector<std::shared_ptr<StatusBarProtocol>>& statusBars) {
  std::string text = "[";
  for (std::size_t index = 0; index < statusBars.size(); ++index) {
    if (index > 0) text += ", ";
    text += "\"" + statusBars[index]->identifier() + "\"";
  }
  return text + "]";
}

}  // namespace

StatusBarManager::StatusBarManager() : stackView_(ui::StackView::make()) {
  stackView_->setAxis(ui::LayoutAxis::vertical);
  stackView_->setSpacing(0);
  stackView_->setAlignment(ui::StackViewAlignment::fill);
  stackView_->setDistribution(ui::StackViewDistribution::fill);
  stackView_->setTranslatesAutoresizingMaskIntoConstraints(false);
}

void StatusBarManager::setup(const std::shared_ptr<ui::View>& parentView, const std::shared_ptr<ui::View>& contentBelow,
                             const ui::LayoutItem& safeAreaGuide) {
  parentView_ = parentView;
  contentBelowStatusBars_ = contentBelow;
  // The stack has to join the parent before the constraints are activated, as they need a common
  // ancestor. The content view must already be in the same hierarchy for the same reason.
  parentView->addSubview(stackView_);
  ui::LayoutConstraint::activate({
      stackView_->topAnchor().equalTo(safeAreaGuide.topAnchor()),
      stackView_->leadingAnchor().equalTo(parentView->leadingAnchor()),
      stackView_->trailingAnchor().equalTo(parentView->trailingAnchor()),
  });
  // Two alternatives for the content's top edge, of which one is active at a time. The safe-area
  // one starts, as no banner is showing yet.
  contentTopToStackViewBottomConstraint_ = contentBelow->topAnchor().equalTo(stackView_->bottomAnchor());
  contentTopToSafeAreaConstraint_ = contentBelow->topAnchor().equalTo(safeAreaGuide.topAnchor());
  contentTopToSafeAreaConstraint_->setActive(true);
  contentTopToStackViewBottomConstraint_->setActive(false);
  // Replaces the constructor's zero spacing with a one-point gap between banners.
  stackView_->setSpacing(1.0);
  print("Setup complete");
}

// The identifier is the key: registering a second banner under the same one replaces the first.
// The new banner starts hidden and appears only with a later visibility update.
void StatusBarManager::registerStatusBar(const std::shared_ptr<StatusBarProtocol>& statusBar) {
  const auto identifier = statusBar->identifier();
  auto existing = std::find_if(statusBars_.begin(), statusBars_.end(),
                               [&identifier](const auto& other) { return other->identifier() == identifier; });
  if (existing != statusBars_.end()) {
    // Copied first, because erase() invalidates the iterator and drops the list's share in the
    // banner.
    auto replaced = *existing;
    statusBars_.erase(existing);
    stackView_->removeArrangedSubview(*replaced);
    // Taking a view out of the arrangement leaves it a subview of the stack, so it has to be
    // removed separately.
    replaced->removeFromSuperview();
    replaced->setVisibilityDidChange(nullptr);
  }
  statusBars_.push_back(statusBar);
  // rebuildStack() calls willShow() and fades in only banners that are hidden, so a new one must
  // start that way.
  statusBar->setHidden(true);
  statusBar->setAlpha(0.0);
  // A banner whose flag clears on its own (the offline banner's deferred
  // hide) has the stack rebuilt, unless it was replaced meanwhile.
  statusBar->setVisibilityDidChange([weakSelf = weak_from_this(), weakBar = std::weak_ptr(statusBar)] {
    auto self = weakSelf.lock();
    auto bar = weakBar.lock();
    if (!self || !bar || self->registered(bar->identifier()) != bar) return;
    self->updateVisibility();
  });
  print("Registered " + identifier + ", total registered: " + std::to_string(statusBars_.size()));
}

std::shared_ptr<StatusBarProtocol> StatusBarManager::registered(const std::string& identifier) const {
  for (const auto& statusBar : statusBars_) {
    if (statusBar->identifier() == identifier) return statusBar;
  }
  return nullptr;
}

void StatusBarManager::show(const std::string& identifier) { request(identifier, true); }

void StatusBarManager::hide(const std::string& identifier) { request(identifier, false); }

void StatusBarManager::show(const std::shared_ptr<StatusBarProtocol>& statusBar) { setWanted(statusBar, true); }

void StatusBarManager::hide(const std::shared_ptr<StatusBarProtocol>& statusBar) { setWanted(statusBar, false); }

void StatusBarManager::request(const std::string& identifier, bool visible) {
  print(std::string("Request to ") + (visible ? "show" : "hide") + " by identifier: " + identifier);
  if (auto statusBar = registered(identifier)) {
    setWanted(statusBar, visible);
    return;
  }
  print("Status bar not found: " + identifier);
  // A show that finds nothing lists what there is, to spot a misspelt name.
  if (visible) print("Available status bars: " + listed(statusBars_));
}

void StatusBarManager::setWanted(const std::shared_ptr<StatusBarProtocol>& statusBar, bool visible) {
  const auto& identifier = statusBar->identifier();
  if (!registered(identifier)) {
    print(std::string("Attempting to ") + (visible ? "show" : "hide") + " unregistered status bar: " + identifier);
    return;
  }
  print(std::string(visible ? "Showing" : "Hiding") + " status bar: " + identifier);
  // A banner may put off a hide and keep its flag for now. The update below then leaves it on
  // screen, and its visibility callback triggers another update later.
  statusBar->setShouldBeVisible(visible);
  updateVisibility();
}

std::vector<std::shared_ptr<StatusBarProtocol>> StatusBarManager::sortedVisibleStatusBars() const {
  std::vector<std::shared_ptr<StatusBarProtocol>> visible;
  std::copy_if(statusBars_.begin(), statusBars_.end(), std::back_inserter(visible),
               [](const auto& statusBar) { return statusBar->shouldBeVisible(); });
  // The heaviest priority comes first and so sits on top; the stable sort keeps registration order
  // among equals. Weights 1, 3, 3 come out as second, third, first.
  std::stable_sort(visible.begin(), visible.end(), [](const auto& left, const auto& right) {
    return weight(left->priority()) > weight(right->priority());
  });
  return visible;
}

void StatusBarManager::updateVisibility() {
  auto visible = sortedVisibleStatusBars();
  print("Updating visibility. Visible status bars: " + listed(visible));
  auto current = stackView_->arrangedSubviews();
  // Both lists are captured by value, so the block works on the state at the time of the call.
  ui::View::animate(0.3, 0, ui::AnimationOptions::none, [weakSelf = weak_from_this(), visible, current] {
    if (auto self = weakSelf.lock()) self->rebuildStack(visible, current);
  });
}

// Hides the banners no longer wanted, empties the arrangement and adds the wanted ones in order.
// With the offline banner showing and the maintenance card now wanted above it, the offline banner
// is taken out and put back second, and only the card gets willShow().
void StatusBarManager::rebuildStack(const std::vector<std::shared_ptr<StatusBarProtocol>>& visible,
                                    const std::vector<std::shared_ptr<ui::View>>& current) {
  auto isVisible = [&visible](const std::string& identifier) {
    return std::any_of(visible.begin(), visible.end(),
                       [&identifier](const auto& statusBar) { return statusBar->identifier() == identifier; });
  };
  for (const auto& view : current) {
    auto statusBar = std::dynamic_pointer_cast<StatusBarProtocol>(view);
    if (!statusBar || isVisible(statusBar->identifier())) continue;
    // Lets the banner drop pending work first; the offline banner cancels its hide timer here.
    statusBar->willHide();
    statusBar->setAlpha(0.0);
    statusBar->setHidden(true);
  }
  for (const auto& view : current) stackView_->removeArrangedSubview(*view);
  for (const auto& statusBar : visible) {
    stackView_->addArrangedSubview(statusBar);
    // A banner that was already on screen is not hidden and is merely moved, without a second
    // willShow().
    if (statusBar->isHidden()) {
      statusBar->willShow();
      statusBar->setHidden(false);
      statusBar->setAlpha(1.0);
    }
  }
  switchContentConstraint(!visible.empty());
  // Laying out inside the animation block makes the constraint changes move gradually instead of
  // jumping.
  if (auto parent = parentView_.lock()) parent->layoutIfNeeded();
}

void StatusBarManager::switchContentConstraint(bool anyVisible) {
  // Before setup() there are no constraints to switch.
  if (!contentTopToStackViewBottomConstraint_ || !contentTopToSafeAreaConstraint_) return;
  // The active constraint is released before the other is switched on; both together would
  // conflict as soon as the stack has a height.
  if (anyVisible) {
    contentTopToSafeAreaConstraint_->setActive(false);
    contentTopToStackViewBottomConstraint_->setActive(true);
  } else {
    contentTopToStackViewBottomConstraint_->setActive(false);
    contentTopToSafeAreaConstraint_->setActive(true);
  }
}

}  // namespace talvik
