#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Object.hpp"
#include "platform/graphics/TraitCollection.hpp"

namespace ui {

// Takes part in first-responder handling. One responder of the process is
// first at a time (the one receiving typed text); no window is needed.
class Responder : public Object {
public:
  static std::shared_ptr<Responder> currentFirstResponder();
  static Responder* currentFirstResponderPointer();

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Asks the current first responder to resign first; fails when it refuses
  // or when this responder cannot become first.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;

  // Whether the responder handles an editing action such as "copy:" or "paste:".
  virtual bool canPerformAction(const std::string& action, const Object* sender) const;

protected:
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
};

}  // namespace ui
