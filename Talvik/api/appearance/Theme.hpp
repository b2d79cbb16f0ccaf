#pragma once

#include <optional>

#include "platform/graphics/Color.hpp"

namespace talvik {

using ThemeColor = std::optional<ui::Color>;

// The colours every view of the chat reads from the current theme. An empty
// colour is not filled in from another theme: the view that reads it falls
// back on its own. Hosts may implement it.
class Theme {
public:
  virtual ~Theme() = default;

  virtual ThemeColor background() const = 0;
  virtual ThemeColor botMessageBackground() const = 0;
  virtual ThemeColor botMessageText() const = 0;
  virtual ThemeColor buttonBackground() const = 0;
  virtual ThemeColor buttonOutline() const = 0;
  virtual ThemeColor buttonText() const = 0;
  virtual ThemeColor chatLogElements() const = 0;
  virtual ThemeColor navBarBackground() const = 0;
  virtual ThemeColor navBarText() const = 0;
  virtual ThemeColor inputBackground() const = 0;
  virtual ThemeColor inputText() const = 0;
  virtual ThemeColor userMessageBackground() const = 0;
  virtual ThemeColor userMessageText() const = 0;
  virtual ThemeColor buttonSelectedBackground() const = 0;
  virtual ThemeColor defaultShadow() const = 0;
  virtual ThemeColor inputCursor() const = 0;
  virtual ThemeColor maintenanceHeaderBackground() const = 0;
};

}  // namespace talvik
