/*
 * Turns a test's gestures into the calls a view, control, text input or list would get from real
 * input, and posts keyboard notifications. The gesture calls keep no state between them: they
 * check that the target can be touched, then drive it directly and report whether it took the
 * input. Taps and long presses on plain views share one search up the superview chain, and the
 * text calls share one step that moves focus first. Alert, navigation and bar button calls hand
 * straight over to the toolkit object and pass on its answer.
 */
#include "tests/support/Simulator.hpp"

#include <algorithm>

#include "platform/system/NotificationCenter.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/controls/BarButtonItem.hpp"
#include "platform/ui/lists/CollectionView.hpp"
#include "platform/ui/app/Control.hpp"
#include "platform/ui/app/GestureRecognizer.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/ui/controls/Slider.hpp"
#include "platform/ui/lists/TableView.hpp"
#include "platform/ui/text/TextField.hpp"
#include "platform/ui/text/TextView.hpp"
#include "platform/ui/app/Window.hpp"

namespace ui {

namespace {

// Collects the view's enabled recognizers of one type. The result holds shared pointers of its
// own, so a handler that removes a recognizer from the view cannot upset the loop that fires them.
template <class Recognizer>
std::vector<std::shared_ptr<GestureRecognizer>> enabledOf(const View& view) {
  std::vector<std::shared_ptr<GestureRecognizer>> found;
  for (auto& recognizer : view.gestureRecognizers())
    if (recognizer->isEnabled() && dynamic_cast<Recognizer*>(recognizer.get())) found.push_back(recognizer);
  return found;
}

// Walks from the view up through its superviews and stops at the first one with matching enabled
// recognizers; those further up get nothing. Only the starting view is asked whether it can
// receive touches. For a label without recognizers inside a container with a tap recognizer, the
// container's recognizer fires and the answer is true.
template <class Recognizer>
bool deliver(View& view, std::initializer_list<GestureRecognizerState> states) {
  if (!view.canReceiveTouches()) return false;
  for (View* target = &view; target; target = target->superviewPointer()) {
    auto recognizers = enabledOf<Recognizer>(*target);
    if (recognizers.empty()) continue;
    // A handler may take the target out of the hierarchy, so it is held until the last state has
    // been fired.
    auto keepAlive = target->sharedAs<View>();
    // Each state reaches all the recognizers before the next state starts: two long-press
    // recognizers see began, began, ended, ended. The list is not rebuilt in between, so one that
    // a began handler disables is still sent ended.
    for (auto state : states)
      for (auto& recognizer : recognizers) recognizer->fire(state);
    return true;
  }
  return false;
}

// Shared first step of the text calls: a false answer means the input was untouchable, disabled or
// refused first responder, and the caller then changes no text. The enabled check applies only to
// inputs that are controls.
bool focus(View& input) {
  if (!input.canReceiveTouches()) return false;
  if (auto* control = dynamic_cast<Control*>(&input); control && !control->isEnabled()) return false;
  return input.becomeFirstResponder();
}

// An absent value leaves its key out instead of storing a default, so a test can check how
// observers cope with a missing entry.
UserInfo keyboardInfo(std::optional<Rect> endFrame, std::optional<double> duration) {
  UserInfo info;
  if (endFrame) info[notifications::keyboardFrameEndKey] = *endFrame;
  if (duration) info[notifications::keyboardAnimationDurationKey] = *duration;
  return info;
}

}  // namespace

bool Simulator::tap(View& view) {
  if (auto* control = dynamic_cast<Control*>(&view)) {
    // A control settles the tap here either way: when it is disabled the answer is false, and no
    // recognizer on it or its ancestors is tried.
    if (!control->canReceiveTouches() || !control->isEnabled()) return false;
    // An action may drop the last other reference to the control, which is still used for the
    // events after it.
    auto keepAlive = control->sharedAs<Control>();
    control->setHighlighted(true);
    control->sendActions(ControlEvents::touchDown);
    // The highlight goes before touch-up-inside, so that event's actions find the control no
    // longer highlighted.
    control->setHighlighted(false);
    control->sendActions(ControlEvents::touchUpInside);
    control->sendActions(ControlEvents::primaryActionTriggered);
    return true;
  }
  return deliver<TapGestureRecognizer>(view, {GestureRecognizerState::ended});
}

bool Simulator::longPress(View& view) {
  return deliver<LongPressGestureRecognizer>(view, {GestureRecognizerState::began, GestureRecognizerState::ended});
}

bool Simulator::type(View& input, const std::string& text) {
  if (!focus(input)) return false;
  if (auto* field = dynamic_cast<TextField*>(&input)) return field->insertText(text);
  if (auto* textView = dynamic_cast<TextView*>(&input)) return textView->insertText(text);
  return false;
}

bool Simulator::deleteBackward(View& input, int times) {
  if (!focus(input)) return false;
  // Stays true once any single deletion has reported a change. With `times` at 0 the input still
  // takes focus, but the answer is false.
  bool changed = false;
  for (int i = 0; i < times; ++i) {
    if (auto* field = dynamic_cast<TextField*>(&input))
      changed = field->deleteBackward() || changed;
    else if (auto* textView = dynamic_cast<TextView*>(&input))
      changed = textView->deleteBackward() || changed;
  }
  return changed;
}

bool Simulator::pressReturn(View& input) {
  if (!focus(input)) return false;
  if (auto* field = dynamic_cast<TextField*>(&input)) return field->pressReturn();
  if (auto* textView = dynamic_cast<TextView*>(&input)) return textView->insertText("\n");
  return false;
}

bool Simulator::moveCaret(View& input, std::size_t position, std::size_t length) {
  if (!focus(input)) return false;
  if (auto* field = dynamic_cast<TextField*>(&input)) {
    field->selectRange({position, length});
    return true;
  }
  if (auto* textView = dynamic_cast<TextView*>(&input)) {
    textView->selectRange({position, length});
    return true;
  }
  return false;
}

bool Simulator::dragSlider(Slider& slider, float value, int steps) {
  if (!slider.canReceiveTouches() || !slider.isEnabled()) return false;
  slider.dragTo(value, steps);
  return true;
}

void Simulator::keyboardWillShow(std::optional<Rect> endFrame, std::optional<double> duration) {
  NotificationCenter::defaultCenter()->post(notifications::keyboardWillShow, nullptr, keyboardInfo(endFrame, duration));
}

void Simulator::keyboardWillHide(std::optional<Rect> endFrame, std::optional<double> duration) {
  NotificationCenter::defaultCenter()->post(notifications::keyboardWillHide, nullptr, keyboardInfo(endFrame, duration));
}

void Simulator::setAppearance(UserInterfaceStyle style) { Application::shared().setUserInterfaceStyle(style); }

void Simulator::attach(View& view, Window& window) {
  if (auto shared = view.sharedAs<View>()) window.addSubview(shared);
}

void Simulator::detach(View& view) { view.removeFromSuperview(); }

bool Simulator::tapAlertAction(const std::string& title) {
  auto alerts = Inspector::alertsOnScreen();
  // Searches from the back of the list, where the top-most alert is. Alerts without the title are
  // passed over, and the first that has it decides the answer, even if its tapAction returns
  // false.
  for (auto it = alerts.rbegin(); it != alerts.rend(); ++it)
    if ((*it)->action(title)) return (*it)->tapAction(title);
  return false;
}

bool Simulator::tapBackButton(NavigationController& navigation) { return navigation.tapBackButton(); }

bool Simulator::tapBarButtonItem(BarButtonItem& item) { return item.press(); }

bool Simulator::selectRow(TableView& table, const IndexPath& indexPath) {
  if (!table.canReceiveTouches() || !table.allowsSelection()) return false;
  // The section is checked first, so the row count is only asked for a section that exists. With
  // two sections, section 2 is refused before numberOfRows is called.
  if (indexPath.section >= table.numberOfSections() || indexPath.row >= table.numberOfRows(indexPath.section))
    return false;
  auto delegate = table.delegate();
  if (delegate && !delegate->shouldHighlightRow(table, indexPath)) return false;
  // Without a cell for the row there is nothing to highlight, but the selection below still goes
  // ahead.
  if (auto cell = table.cellForRow(indexPath)) {
    cell->setHighlighted(true, false);
    cell->setHighlighted(false, false);
  }
  // Selection comes before the delegate's call, so a delegate that reads the table's selection
  // finds it already updated.
  table.selectRow(indexPath, false, TableViewScrollPosition::none);
  if (delegate) delegate->didSelectRow(table, indexPath);
  return true;
}

bool Simulator::selectItem(CollectionView& collection, const IndexPath& indexPath) {
  if (!collection.canReceiveTouches()) return false;
  // Same order as for rows: the item count is only asked for a section known to exist.
  if (indexPath.section >= collection.numberOfSections() ||
      indexPath.row >= collection.numberOfItems(indexPath.section))
    return false;
  auto delegate = collection.delegate();
  if (delegate && !delegate->shouldSelectItem(collection, indexPath)) return false;
  if (auto cell = collection.cellForItem(indexPath)) {
    cell->setHighlighted(true);
    cell->setHighlighted(false);
  }
  collection.selectItem(indexPath, false);
  if (delegate) delegate->didSelectItem(collection, indexPath);
  return true;
}

}  // namespace ui
