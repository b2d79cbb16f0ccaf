/*
 * Installs constraints on views, removes them and describes them as text. Activation resolves both
 * items to their owning views, finds the nearest view above both and adds the constraint to that
 * view's list; deactivation takes it out again. Both paths report to the innermost live activation
 * log, which is reached through one global pointer.
 */
#include "platform/ui/app/LayoutConstraint.hpp"

#include <sstream>
#include <stdexcept>

#include "platform/ui/app/View.hpp"

namespace ui {

namespace {

// Top of a stack of live logs linked through previous_; null when nothing is being recorded.
ConstraintActivationLog* currentLog = nullptr;

// The nearest view that holds both items, or null when they share no ancestor.
View* commonAncestor(View* first, View* second) {
  if (!second) return first;
  // A view counts as its own descendant, so when one item contains the other, the container itself
  // is found. For two siblings the first candidate fails and their parent matches.
  for (View* candidate = first; candidate; candidate = candidate->superviewPointer())
    if (second->isDescendant(*candidate)) return candidate;
  return nullptr;
}

const char* relationText(LayoutRelation relation) {
  switch (relation) {
    case LayoutRelation::lessThanOrEqual: return "<=";
    case LayoutRelation::equal: return "==";
    case LayoutRelation::greaterThanOrEqual: return ">=";
  }
  return "?";
}

}  // namespace

LayoutConstraint::LayoutConstraint(ItemRef first, LayoutAttribute firstAttribute, LayoutRelation relation,
                                   ItemRef second, LayoutAttribute secondAttribute, double multiplier, double constant)
    : first_(std::move(first)),
      firstAttribute_(firstAttribute),
      relation_(relation),
      second_(std::move(second)),
      secondAttribute_(secondAttribute),
      multiplier_(multiplier),
      constant_(constant) {}

// Goes in list order and skips null entries. If one constraint throws, those before it stay active
// and those after it are not tried.
void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (auto& constraint : constraints)
    if (constraint) constraint->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (auto& constraint : constraints)
    if (constraint) constraint->setActive(false);
}

void LayoutConstraint::setActive(bool active) {
  // Repeating the current state does nothing, so no constraint is listed twice and no extra event
  // is logged.
  if (active == isActive()) return;
  if (!active) {
    uninstall();
    return;
  }
  const LayoutItem* first = firstItem();
  const LayoutItem* second = secondItem();
  View* firstView = first ? first->owningView() : nullptr;
  View* secondView = second ? second->owningView() : nullptr;
  // Tests the stored pointer, not secondItem(): a null pointer means a one-item constraint, which
  // is fine, while a set pointer with no view means the second item was lost.
  if (!firstView || (second_.item && !secondView))
    throw std::logic_error("Unable to activate constraint " + description() + ": an item is gone or has no view");
  View* holder = commonAncestor(firstView, secondView);
  if (!holder)
    throw std::logic_error("Unable to activate constraint " + description() + ": its items have no common ancestor");
  install(holder);
}

void LayoutConstraint::install(View* holder) {
  // The holder's list shares ownership, so an active constraint lives on even if the caller drops
  // it. The constraint must already be owned by a shared_ptr.
  holder->constraints_.push_back(std::static_pointer_cast<LayoutConstraint>(shared_from_this()));
  installedOn_ = holder;
  ConstraintActivationLog::record(*this, true);
}

void LayoutConstraint::uninstall() {
  View* holder = installedOn_.get();
  if (!holder) return;
  installedOn_ = nullptr;
  // The holder's list may be the last owner. Without this copy the erase could destroy the
  // constraint before its event is recorded.
  auto keepAlive = std::static_pointer_cast<LayoutConstraint>(shared_from_this());
  std::erase(holder->constraints_, keepAlive);
  ConstraintActivationLog::record(*this, false);
}

// Gives, for example, LayoutGuide.top >= LayoutGuide.bottom * 1 + 8 @1000, or LayoutGuide.width ==
// 44 @1000 with one item. An item that is gone prints as nil.
std::string LayoutConstraint::description() const {
  auto name = [](const LayoutItem* item) -> std::string {
    if (!item) return "nil";
    if (auto* view = dynamic_cast<const View*>(item)) return view->typeName();
    return "LayoutGuide";
  };
  std::ostringstream out;
  out << name(firstItem()) << '.' << toString(firstAttribute_) << ' ' << relationText(relation_) << ' ';
  if (second_.item) out << name(secondItem()) << '.' << toString(secondAttribute_) << " * " << multiplier_ << " + ";
  out << constant_ << " @" << priority_;
  return out.str();
}

ConstraintActivationLog::ConstraintActivationLog() : previous_(currentLog) { currentLog = this; }

// Restores the log that was current before, so nested logs must end in the reverse order of their
// creation.
ConstraintActivationLog::~ConstraintActivationLog() { currentLog = previous_; }

void ConstraintActivationLog::record(LayoutConstraint& constraint, bool activated) {
  if (!currentLog) return;
  // The event shares ownership, so a log keeps its constraints alive until it is cleared or
  // destroyed.
  currentLog->events_.push_back({std::static_pointer_cast<LayoutConstraint>(constraint.shared_from_this()), activated});
}

std::string toString(LayoutAttribute attribute) {
  switch (attribute) {
    case LayoutAttribute::notAnAttribute: return "notAnAttribute";
    case LayoutAttribute::left: return "left";
    case LayoutAttribute::right: return "right";
    case LayoutAttribute::top: return "top";
    case LayoutAttribute::bottom: return "bottom";
    case LayoutAttribute::leading: return "leading";
    case LayoutAttribute::trailing: return "trailing";
    case LayoutAttribute::width: return "width";
    case LayoutAttribute::height: return "height";
    case LayoutAttribute::centerX: return "centerX";
    case LayoutAttribute::centerY: return "centerY";
    case LayoutAttribute::firstBaseline: return "firstBaseline";
    case LayoutAttribute::lastBaseline: return "lastBaseline";
  }
  return "?";
}

}  // namespace ui
