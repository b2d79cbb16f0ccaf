#pragma once

namespace ui {

// Starts or ends editing in a text control: its delegate may refuse first,
// the responder change itself may fail, and the delegate hears only of a
// change that happened.
template <class TextControl, class Delegate, class Change>
bool changeEditing(TextControl& control, bool (Delegate::*should)(TextControl&), Change change,
                   void (Delegate::*did)(TextControl&)) {
  if (auto listener = control.delegate(); listener && !((*listener).*should)(control)) return false;
  if (!change()) return false;
  if (auto listener = control.delegate()) ((*listener).*did)(control);
  return true;
}

}  // namespace ui
