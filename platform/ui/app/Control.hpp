#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/app/Action.hpp"
#include "platform/ui/app/View.hpp"

namespace ui {

enum class ControlEvents : std::uint32_t {
  none = 0,
  touchDown = 1u << 0,
  touchDownRepeat = 1u << 1,
  touchDragInside = 1u << 2,
  touchDragOutside = 1u << 3,
  touchDragEnter = 1u << 4,
  touchDragExit = 1u << 5,
  touchUpInside = 1u << 6,
  touchUpOutside = 1u << 7,
  touchCancel = 1u << 8,
  valueChanged = 1u << 12,
  primaryActionTriggered = 1u << 13,
  menuActionTriggered = 1u << 14,
  editingDidBegin = 1u << 16,
  editingChanged = 1u << 17,
  editingDidEnd = 1u << 18,
  editingDidEndOnExit = 1u << 19,
  allTouchEvents = 0x0FFFu,
  allEditingEvents = 0xF0000u,
  allEvents = 0xFFFFFFFFu,
};
template <>
struct IsOptionSet<ControlEvents> : std::true_type {};

enum class ControlState : unsigned { normal = 0, highlighted = 1, disabled = 2, selected = 4, focused = 8 };
template <>
struct IsOptionSet<ControlState> : std::true_type {};

// A view that sends events to action objects and target-action pairs, in
// registration order. Registrations never keep the control alive: action
// handlers get it as sender, targets are held weakly.
class Control : public View {
public:
  // One registration as enumerateEventHandlers() reports it: an action, or a target.
  struct EventHandler {
    std::shared_ptr<Action> action;
    const void* target = nullptr;
    ControlEvents events = ControlEvents::none;
  };

  using View::View;
  std::string typeName() const override { return "Control"; }

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  ControlState state() const;

  // Adding the same action object again widens its events.
  void addAction(const std::shared_ptr<Action>& action, ControlEvents events);
  void removeAction(const Action& action, ControlEvents events);
  void removeAction(const std::string& identifier, ControlEvents events);

  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)(Control& sender), ControlEvents events) {
    std::weak_ptr<T> weak = target;
    addTargetEntry(
        target,
        [weak, method](Control& sender) {
          if (auto strong = weak.lock()) ((*strong).*method)(sender);
        },
        events);
  }
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)(), ControlEvents events) {
    std::weak_ptr<T> weak = target;
    addTargetEntry(
        target,
        [weak, method](Control&) {
          if (auto strong = weak.lock()) ((*strong).*method)();
        },
        events);
  }
  // A null target removes every target-action pair for the events; actions stay.
  void removeTarget(const void* target, ControlEvents events);
  std::vector<EventHandler> eventHandlers() const;
  // Calls `visit` for each registration; it may return false to stop.
  void enumerateEventHandlers(const std::function<bool(const EventHandler&)>& visit) const;
  std::size_t allTargetsCount() const;

  // Fires the registrations for `events`, in registration order. Programmatic:
  // it works on disabled controls too (touch simulation checks state first).
  void sendActions(ControlEvents events);
  // Fires one action as if the control had triggered it.
  void sendAction(Action& action);

private:
  struct Registration {
    std::uint64_t id = 0;
    std::shared_ptr<Action> action;
    const void* target = nullptr;
    std::weak_ptr<void> targetLifetime;
    std::function<void(Control&)> invoke;
    ControlEvents events = ControlEvents::none;
  };
  void addTargetEntry(const std::shared_ptr<void>& target, std::function<void(Control&)> invoke, ControlEvents events);
  // A new registration at the end of the order, for the caller to name its receiver.
  Registration& addRegistration(ControlEvents events);
  void narrow(const std::function<bool(const Registration&)>& matches, ControlEvents events);

  bool enabled_ = true;
  bool highlighted_ = false;
  bool selected_ = false;
  std::vector<Registration> registrations_;
  std::uint64_t nextId_ = 1;
};

}  // namespace ui
