#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/app/Control.hpp"

namespace talvik {

// A closure registered on a control as a target and its "handle" action; it
// lives as long as the control.
class ClosureHandler : public std::enable_shared_from_this<ClosureHandler> {
public:
  using Handler = std::function<void(ui::Control&)>;

  ClosureHandler(Handler closure, ui::Control& owner) : handler(std::move(closure)), control(&owner) {}

  void handle();

  Handler handler;
  ui::Weak<ui::Control> control;
};

// Closure actions for controls. A closure never keeps its control alive.

// Runs the closure with the control whenever one of the events fires; every
// call adds one more action.
void addAction(ui::Control& control, ui::ControlEvents events, std::function<void(ui::Control&)> action);
void addAction(ui::Control& control, ui::ControlEvents events, std::function<void()> action);
// The same after removing every action and target already registered for
// those events, so that a view configured again does not fire twice.
void setAction(ui::Control& control, ui::ControlEvents events, std::function<void()> action);
// The same through a ClosureHandler target; removeAllEventHandlers() leaves it.
std::shared_ptr<ClosureHandler> addHandler(ui::Control& control, ui::ControlEvents events,
                                           ClosureHandler::Handler handler);
// The handlers addHandler() gave the control, in order.
std::vector<std::shared_ptr<ClosureHandler>> closureHandlers(const ui::Control& control);
// Removes the closure actions (targets stay), before a reused view wires new ones.
void removeAllEventHandlers(ui::Control& control);

}  // namespace talvik
