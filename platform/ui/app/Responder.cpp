/*
 * Moves first-responder status between responders through one process-wide weak pointer. The
 * current holder must agree to resign before another takes over.
 */
#include "platform/ui/app/Responder.hpp"

namespace ui {

namespace {
Weak<Responder> firstResponder;
}

std::shared_ptr<Responder> Responder::currentFirstResponder() { return firstResponder.lock(); }

Responder* Responder::currentFirstResponderPointer() { return firstResponder.get(); }

bool Responder::isFirstResponder() const { return firstResponder.get() == this; }

bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (Responder* current = firstResponder.get()) {
    if (!current->resignFirstResponder()) return false;
  }
  // Set before the hook runs, so isFirstResponder() is already true inside it.
  firstResponder = this;
  didBecomeFirstResponder();
  return true;
}

bool Responder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  // Cleared before the hook, so isFirstResponder() is already false there.
  firstResponder = nullptr;
  didResignFirstResponder();
  return true;
}

bool Responder::canPerformAction(const std::string&, const Object*) const { return false; }

}  // namespace ui
