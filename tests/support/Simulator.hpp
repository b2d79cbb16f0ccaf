#pragma once

#include <optional>
#include <string>

#include "platform/graphics/Geometry.hpp"
#include "platform/ui/app/Responder.hpp"

namespace ui {

class NavigationController;
class BarButtonItem;
class CollectionView;
class TableView;
struct IndexPath;
class Slider;
class View;
class Window;

// Drives the toolkit as a user would. Hidden, transparent or non-interactive
// views (or ones below such a view) and disabled controls get nothing; each
// call answers whether something received it.
class Simulator {
public:
  // A control gets touch-down, touch-up-inside and primary-action-triggered.
  // Any other view delivers to its own enabled tap recognizers, or else to
  // those of the nearest ancestor that has some.
  static bool tap(View& view);
  // Long-press recognizers, found the same way, see began then ended.
  static bool longPress(View& view);

  // Text entry into a text field or text view, which becomes first responder first.
  static bool type(View& input, const std::string& text);
  static bool deleteBackward(View& input, int times = 1);
  // Text fields ask their delegate; text views get a line break.
  static bool pressReturn(View& input);
  static bool moveCaret(View& input, std::size_t position, std::size_t length = 0);
  static bool dragSlider(Slider& slider, float value, int steps = 1);

  // Keyboard notifications; either entry of the user info may be left out.
  static void keyboardWillShow(std::optional<Rect> endFrame, std::optional<double> duration = 0.25);
  static void keyboardWillHide(std::optional<Rect> endFrame = std::nullopt, std::optional<double> duration = 0.25);

  static void setAppearance(UserInterfaceStyle style);
  static void attach(View& view, Window& window);
  static void detach(View& view);

  // The top-most alert on screen that has an action with this title.
  static bool tapAlertAction(const std::string& title);
  static bool tapBackButton(NavigationController& navigation);
  static bool tapBarButtonItem(BarButtonItem& item);

  // A tap on a row or item: highlight, then selection and the delegate's
  // did-select, unless selection is off or the delegate refuses.
  static bool selectRow(TableView& table, const IndexPath& indexPath);
  static bool selectItem(CollectionView& collection, const IndexPath& indexPath);
};

}  // namespace ui
