/*
 * Declares the built-in theme, in which some colours are defined by others, so changing one base
 * colour can change several parts of the chat.
 */
#pragma once

#include "Talvik/api/appearance/Theme.hpp"

namespace talvik {

// The built-in theme; every colour is present.
class TalvikTheme final : public Theme {
public:
  ThemeColor background() const override;
  ThemeColor botMessageBackground() const override;
  ThemeColor botMessageText() const override;
  // Button background, navigation bar text and user message text follow the chat background; give
  // this one its own value before changing that colour for the chat alone.
  ThemeColor buttonBackground() const override { return background(); }
  ThemeColor buttonOutline() const override;
  ThemeColor buttonText() const override;
  ThemeColor chatLogElements() const override;
  ThemeColor navBarBackground() const override;
  ThemeColor navBarText() const override { return background(); }
  ThemeColor inputBackground() const override;
  ThemeColor inputText() const override;
  ThemeColor userMessageBackground() const override;
  ThemeColor userMessageText() const override { return background(); }
  ThemeColor buttonSelectedBackground() const override;
  ThemeColor defaultShadow() const override;
  // Keeps the cursor in the colour of button text, not of input text.
  ThemeColor inputCursor() const override { return buttonText(); }
  ThemeColor maintenanceHeaderBackground() const override;
};

}  // namespace talvik
