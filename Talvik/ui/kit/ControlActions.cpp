/*
 * Wires closures to controls in two ways: as actions, and as ClosureHandler targets whose list is
 * stored on the control itself. setAction() clears both kinds for its events before adding one
 * action, while removeAllEventHandlers() clears actions alone. Neither kind holds the control
 * strongly.
 */
#include "Talvik/ui/kit/ControlActions.hpp"

#include "Talvik/ui/kit/AssociatedObjects.hpp"

namespace talvik {

namespace {

const std::string handlersKey = "closureHandlers";
using HandlerSet = std::vector<std::shared_ptr<ClosureHandler>>;

void removeActions(ui::Control& control, ui::ControlEvents events) {
  for (const auto& registration : control.eventHandlers()) {
    // Registrations without an action are targets, which removeAllEventHandlers() has to leave in
    // place.
    if (registration.action && ui::intersects(registration.events, events)) {
      control.removeAction(*registration.action, events);
    }
  }
}

}  // namespace

void ClosureHandler::handle() {
  auto owner = control.lock();
  if (owner && handler) handler(*owner);
}

void addAction(ui::Control& control, ui::ControlEvents events, std::function<void(ui::Control&)> action) {
  control.addAction(
      ui::Action::make([weakControl = ui::Weak<ui::Control>(&control), action = std::move(action)](ui::Action&) {
        if (auto owner = weakControl.lock()) action(*owner);
      }),
      events);
}

void addAction(ui::Control& control, ui::ControlEvents events, std::function<void()> action) {
  // The closure must not be empty: unlike ClosureHandler::handle(), nothing here tests it before
  // the call.
  addAction(control, events, [action = std::move(action)](ui::Control&) { action(); });
}

void setAction(ui::Control& control, ui::ControlEvents events, std::function<void()> action) {
  // Both removals come before the add, or the new action would be removed as well.
  control.removeTarget(nullptr, events);
  removeActions(control, events);
  addAction(control, events, std::move(action));
}

std::shared_ptr<ClosureHandler> addHandler(ui::Control& control, ui::ControlEvents events,
                                           ClosureHandler::Handler handler) {
  auto closure = std::make_shared<ClosureHandler>(std::move(handler), control);
  control.addTarget(closure, &ClosureHandler::handle, events);
  auto handlers = AssociatedObjects::get<HandlerSet>(control, handlersKey);
  // A new list replaces the stored one, starting empty on the first call.
  auto updated = std::make_shared<HandlerSet>(handlers ? *handlers : HandlerSet{});
  updated->push_back(closure);
  AssociatedObjects::set(control, handlersKey, updated);
  return closure;
}

std::vector<std::shared_ptr<ClosureHandler>> closureHandlers(const ui::Control& control) {
  auto handlers = AssociatedObjects::get<HandlerSet>(control, handlersKey);
  return handlers ? *handlers : HandlerSet{};
}

void removeAllEventHandlers(ui::Control& control) { removeActions(control, ui::ControlEvents::allEvents); }

}  // namespace talvik
