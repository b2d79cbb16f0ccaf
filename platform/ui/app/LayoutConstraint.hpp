#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Object.hpp"

namespace ui {

class LayoutItem;
class View;

enum class LayoutAttribute {
  notAnAttribute,
  left,
  right,
  top,
  bottom,
  leading,
  trailing,
  width,
  height,
  centerX,
  centerY,
  firstBaseline,
  lastBaseline
};
enum class LayoutRelation { lessThanOrEqual, equal, greaterThanOrEqual };

namespace LayoutPriority {
inline constexpr float required = 1000;
inline constexpr float defaultHigh = 750;
inline constexpr float defaultLow = 250;
inline constexpr float fittingSizeLevel = 50;
}  // namespace LayoutPriority

// A constraint kept as a record: first.attribute relation multiplier x
// second.attribute + constant. Nothing solves it; frames are set by layout
// code or tests. An active constraint is installed on the nearest common
// ancestor of its items (on the item itself when there is one item).
class LayoutConstraint : public Object {
public:
  struct ItemRef {
    const LayoutItem* item = nullptr;
    std::weak_ptr<void> lifetime;
    const LayoutItem* get() const { return lifetime.expired() ? nullptr : item; }
  };

  LayoutConstraint(ItemRef first, LayoutAttribute firstAttribute, LayoutRelation relation, ItemRef second,
                   LayoutAttribute secondAttribute, double multiplier, double constant);

  static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

  const LayoutItem* firstItem() const { return first_.get(); }
  LayoutAttribute firstAttribute() const { return firstAttribute_; }
  LayoutRelation relation() const { return relation_; }
  const LayoutItem* secondItem() const { return second_.get(); }
  LayoutAttribute secondAttribute() const { return secondAttribute_; }
  double multiplier() const { return multiplier_; }
  double constant() const { return constant_; }
  void setConstant(double constant) { constant_ = constant; }
  float priority() const { return priority_; }
  void setPriority(float priority) { priority_ = priority; }
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

  bool isActive() const { return installedOn_.get() != nullptr; }
  // Activation fails with std::logic_error when the items share no ancestor.
  void setActive(bool active);
  // The view that holds the constraint while it is active.
  View* installedOn() const { return installedOn_.get(); }
  // Whether the constraint ties `item` (a view or guide).
  bool involves(const LayoutItem* item) const { return item && (firstItem() == item || secondItem() == item); }

  std::string description() const;

private:
  friend class View;
  void install(View* holder);
  void uninstall();

  ItemRef first_;
  LayoutAttribute firstAttribute_;
  LayoutRelation relation_;
  ItemRef second_;
  LayoutAttribute secondAttribute_;
  double multiplier_;
  double constant_;
  float priority_ = LayoutPriority::required;
  std::string identifier_;
  Weak<View> installedOn_;
};

// Records every activation and deactivation while it lives (tests read the
// order, e.g. that one constraint went off before another came on).
class ConstraintActivationLog {
public:
  struct Event {
    std::shared_ptr<LayoutConstraint> constraint;
    bool activated = false;
  };
  ConstraintActivationLog();
  ~ConstraintActivationLog();
  ConstraintActivationLog(const ConstraintActivationLog&) = delete;
  ConstraintActivationLog& operator=(const ConstraintActivationLog&) = delete;

  const std::vector<Event>& events() const { return events_; }
  void clear() { events_.clear(); }
  static void record(LayoutConstraint& constraint, bool activated);

private:
  std::vector<Event> events_;
  ConstraintActivationLog* previous_;
};

std::string toString(LayoutAttribute attribute);

}  // namespace ui
