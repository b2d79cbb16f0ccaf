/*
 * Turns requests to tap, type, drag or answer an alert into the events and edits the toolkit's
 * views respond to. Apart from alerts, which are searched by title, an entry point first asks the
 * view whether it can receive touches, then picks the route by its dynamic type. Nothing is
 * remembered between calls.
 */
#include "UserHands.hpp"

#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Control.hpp"
#include "platform/ui/app/GestureRecognizer.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/controls/Slider.hpp"
#include "platform/ui/text/TextField.hpp"
#include "platform/ui/text/TextView.hpp"

namespace chatscreen {

namespace {

bool touchControl(ui::Control& control) {
  if (!control.isEnabled()) return false;
  // A handler may drop the last other reference to the control, for example by removing its row;
  // this one keeps it valid for the events still to be sent.
  auto keepAlive = control.sharedAs<ui::Control>();
  for (auto event :
       {ui::ControlEvents::touchDown, ui::ControlEvents::touchUpInside, ui::ControlEvents::primaryActionTriggered})
    control.sendActions(event);
  return true;
}

// A tap on a plain view reaches the tap recognizers of the nearest view, itself
// or an ancestor, that has an enabled one.
bool touchRecognizers(ui::View& view) {
  for (ui::View* target = &view; target; target = target->superviewPointer()) {
    for (const auto& recognizer : target->gestureRecognizers()) {
      // Skipping a disabled or non-tap recognizer lets the search go on, first on this view, then
      // up its ancestors.
      if (!recognizer->isEnabled() || !dynamic_cast<ui::TapGestureRecognizer*>(recognizer.get())) continue;
      auto keepAlive = target->sharedAs<ui::View>();
      recognizer->fire(ui::GestureRecognizerState::ended);
      return true;
    }
  }
  return false;
}

template <class Editor>
bool edit(Editor& editor, const std::string& text, bool replacingAll) {
  if (!editor.becomeFirstResponder()) return false;
  // With everything selected, the insertion below replaces the old text instead of adding to it.
  if (replacingAll) editor.selectRange({0, editor.text().size()});
  return editor.insertText(text);
}

bool edit(ui::View& view, const std::string& text, bool replacingAll) {
  if (!view.canReceiveTouches()) return false;
  // The typed reference matches the template exactly, so this calls the template above and not
  // this overload again.
  if (auto* field = dynamic_cast<ui::TextField*>(&view)) return edit(*field, text, replacingAll);
  if (auto* textView = dynamic_cast<ui::TextView*>(&view)) return edit(*textView, text, replacingAll);
  return false;
}

}  // namespace

bool tap(ui::View& view) {
  if (!view.canReceiveTouches()) return false;
  // A disabled control ends the tap here; its ancestors' recognizers are not tried.
  if (auto* control = dynamic_cast<ui::Control*>(&view)) return touchControl(*control);
  return touchRecognizers(view);
}

bool type(ui::View& editor, const std::string& text) { return edit(editor, text, false); }

bool retype(ui::View& editor, const std::string& text) { return edit(editor, text, true); }

bool drag(ui::Slider& slider, float value) {
  if (!slider.canReceiveTouches() || !slider.isEnabled()) return false;
  // A finger stops at the ends of the track.
  if (value < slider.minimumValue() || value > slider.maximumValue()) return false;
  slider.dragTo(value);
  return true;
}

bool tapAlertAction(const std::string& title) {
  auto alerts = ui::Inspector::alertsOnScreen();
  // Searches from the back of the list, passing over alerts without such an action: "Retry" can
  // reach an alert beneath one offering just "OK".
  for (auto alert = alerts.rbegin(); alert != alerts.rend(); ++alert)
    if ((*alert)->action(title)) return (*alert)->tapAction(title);
  return false;
}

}  // namespace chatscreen
