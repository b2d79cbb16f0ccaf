/*
 * Holds the settings, state and receivers of a gesture, with typed recognizers built on top.
 * addTarget() wraps a member function in a closure over a weak pointer, so targets and closures
 * end up as entries of one list, which fire() calls in the order they were added. The tap and
 * long-press kinds add only their own settings and get their factories from GestureRecognizerKind.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Object.hpp"

namespace ui {

class View;

enum class GestureRecognizerState { possible, began, changed, ended, cancelled, failed };

// Recognises nothing by itself: the simulator decides a gesture happened and
// calls fire(). Targets are held weakly; closures get the recognizer and must
// not own its view.
class GestureRecognizer : public Object {
public:
  using Handler = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  explicit GestureRecognizer(Handler handler) { addAction(std::move(handler)); }
  virtual std::string typeName() const { return "GestureRecognizer"; }

  View* view() const { return view_.get(); }
  std::shared_ptr<View> viewShared() const;
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  GestureRecognizerState state() const { return state_; }
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
  int numberOfTouchesRequired() const { return numberOfTouches_; }
  void setNumberOfTouchesRequired(int touches) { numberOfTouches_ = touches; }

  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)(GestureRecognizer&)) {
    // Registering does not extend the target's life, while lock() keeps the target alive for the
    // length of the call.
    std::weak_ptr<T> weak = target;
    addEntry(target, [weak, method](GestureRecognizer& recognizer) {
      if (auto strong = weak.lock()) ((*strong).*method)(recognizer);
    });
  }
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*method)()) {
    std::weak_ptr<T> weak = target;
    addEntry(target, [weak, method](GestureRecognizer&) {
      if (auto strong = weak.lock()) ((*strong).*method)();
    });
  }
  void addAction(Handler handler);
  // A null target removes every target and closure.
  void removeTarget(const void* target);
  std::size_t targetCount() const;

  // Moves to `state` and tells every target, in order. Does nothing while disabled.
  void fire(GestureRecognizerState state);

private:
  friend class View;
  struct Entry {
    // Only compared by address in removeTarget(). It is null for closures, so a closure goes away
    // only through removeTarget(nullptr).
    const void* target = nullptr;
    // Type-erased, so targets of unrelated classes fit in one vector.
    std::weak_ptr<void> lifetime;
    // A closure has an empty `lifetime`, which reads as expired; without this flag fire() and
    // targetCount() would skip it.
    bool isClosure = false;
    Handler invoke;
  };
  void addEntry(const std::shared_ptr<void>& target, Handler invoke);

  Weak<View> view_;
  bool enabled_ = true;
  GestureRecognizerState state_ = GestureRecognizerState::possible;
  bool cancelsTouchesInView_ = true;
  int numberOfTouches_ = 1;
  std::vector<Entry> entries_;
};

// A kind of recognizer, made for a target's method or for a closure.
template <class Kind>
class GestureRecognizerKind : public GestureRecognizer {
public:
  using GestureRecognizer::GestureRecognizer;
  // M is left open so that overload resolution in addTarget() picks the form with or without the
  // recognizer parameter.
  template <class T, class M>
  static std::shared_ptr<Kind> make(const std::shared_ptr<T>& target, M method) {
    auto recognizer = std::make_shared<Kind>();
    recognizer->addTarget(target, method);
    return recognizer;
  }
  // Without a handler the recognizer starts with no entries, because addAction() ignores an empty
  // function.
  static std::shared_ptr<Kind> make(Handler handler = nullptr) { return std::make_shared<Kind>(std::move(handler)); }
};

class TapGestureRecognizer : public GestureRecognizerKind<TapGestureRecognizer> {
public:
  using GestureRecognizerKind::GestureRecognizerKind;
  std::string typeName() const override { return "TapGestureRecognizer"; }

  int numberOfTapsRequired() const { return taps_; }
  void setNumberOfTapsRequired(int taps) { taps_ = taps; }

private:
  int taps_ = 1;
};

class LongPressGestureRecognizer : public GestureRecognizerKind<LongPressGestureRecognizer> {
public:
  using GestureRecognizerKind::GestureRecognizerKind;
  std::string typeName() const override { return "LongPressGestureRecognizer"; }

  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double points) { allowableMovement_ = points; }

private:
  double minimumPressDuration_ = 0.5;
  double allowableMovement_ = 10;
};

}  // namespace ui
