/*
 * Keeps a control's registrations, each an action or a target with a closure, and runs those whose
 * events match. Both kinds share one list and one numbering, and are called in the order they were
 * added. Removal subtracts events from a registration and drops it once none are left. Targets are
 * held weakly, so entries of dead targets can remain in the list and are skipped wherever it is
 * read.
 */
#include "platform/ui/app/Control.hpp"

#include <algorithm>

namespace ui {

namespace {
// Clears bits: 0b110 without 0b010 leaves 0b100.
ControlEvents without(ControlEvents set, ControlEvents removed) {
  return static_cast<ControlEvents>(static_cast<std::uint32_t>(set) & ~static_cast<std::uint32_t>(removed));
}
}  // namespace

void Control::setEnabled(bool enabled) { enabled_ = enabled; }
void Control::setHighlighted(bool highlighted) { highlighted_ = highlighted; }
void Control::setSelected(bool selected) { selected_ = selected; }

// The flags combine: a control that is both disabled and selected reports both, and normal shows
// only when no flag applies.
ControlState Control::state() const {
  ControlState state = ControlState::normal;
  if (highlighted_) state |= ControlState::highlighted;
  if (!enabled_) state |= ControlState::disabled;
  if (selected_) state |= ControlState::selected;
  return state;
}

void Control::addAction(const std::shared_ptr<Action>& action, ControlEvents events) {
  if (!action || events == ControlEvents::none) return;
  // Adding an action again widens its events instead of adding an entry, so one send runs it once
  // even when several of its events match.
  for (auto& registration : registrations_) {
    if (registration.action == action) {
      registration.events |= events;
      return;
    }
  }
  addRegistration(events).action = action;
}

// Unlike actions, targets are not merged: adding one twice for the same event calls it twice. The
// raw pointer serves only for comparison in removeTarget and for listing; targetLifetime tells
// whether the target still exists.
void Control::addTargetEntry(const std::shared_ptr<void>& target, std::function<void(Control&)> invoke,
                             ControlEvents events) {
  if (!target || events == ControlEvents::none) return;
  Registration& registration = addRegistration(events);
  registration.target = target.get();
  registration.targetLifetime = target;
  registration.invoke = std::move(invoke);
}

// The reference points into registrations_ and holds only until the vector changes, so callers
// fill it in at once.
Control::Registration& Control::addRegistration(ControlEvents events) {
  Registration& registration = registrations_.emplace_back();
  registration.id = nextId_++;
  registration.events = events;
  return registration;
}

// A registration for two events that loses one stays for the other.
void Control::narrow(const std::function<bool(const Registration&)>& matches, ControlEvents events) {
  for (auto& registration : registrations_)
    if (matches(registration)) registration.events = without(registration.events, events);
  std::erase_if(registrations_, [](const Registration& r) { return r.events == ControlEvents::none; });
}

void Control::removeAction(const Action& action, ControlEvents events) {
  narrow([&](const Registration& r) { return r.action.get() == &action; }, events);
}

void Control::removeAction(const std::string& identifier, ControlEvents events) {
  narrow([&](const Registration& r) { return r.action && r.action->identifier() == identifier; }, events);
}

// A null target matches the entries of all targets; actions are never touched.
void Control::removeTarget(const void* target, ControlEvents events) {
  narrow([&](const Registration& r) { return !r.action && (target == nullptr || r.target == target); }, events);
}

std::vector<Control::EventHandler> Control::eventHandlers() const {
  std::vector<EventHandler> handlers;
  for (const auto& registration : registrations_) {
    if (!registration.action && registration.targetLifetime.expired()) continue;
    handlers.push_back({registration.action, registration.target, registration.events});
  }
  return handlers;
}

void Control::enumerateEventHandlers(const std::function<bool(const EventHandler&)>& visit) const {
  // eventHandlers returns a separate list, so the visitor may change registrations. Returning
  // false stops the walk.
  for (const auto& handler : eventHandlers())
    if (!visit(handler)) return;
}

std::size_t Control::allTargetsCount() const {
  return static_cast<std::size_t>(std::count_if(registrations_.begin(), registrations_.end(),
                                                [](auto& r) { return !r.action && !r.targetLifetime.expired(); }));
}

void Control::sendActions(ControlEvents events) {
  // A handler may drop the last reference to this control, while the loop still needs its members.
  auto keepAlive = sharedAs<Control>();
  // Handlers may add or remove registrations, which would invalidate iteration over the live list.
  // One added during this send waits for the next.
  auto snapshot = registrations_;
  for (const auto& registration : snapshot) {
    if (!intersects(registration.events, events)) continue;
    // A handler may have removed a later registration.
    bool stillThere = std::any_of(registrations_.begin(), registrations_.end(),
                                  [&](const Registration& r) { return r.id == registration.id; });
    if (!stillThere) continue;
    if (registration.action) {
      registration.action->perform(this);
    } else if (!registration.targetLifetime.expired()) {
      registration.invoke(*this);
    }
  }
}

// Runs the action without consulting the registrations; perform still skips a disabled one.
void Control::sendAction(Action& action) { action.perform(this); }

}  // namespace ui
