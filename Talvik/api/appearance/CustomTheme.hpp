/*
 * Holds a theme as data: a struct of optional colours, and a Theme whose getters hand those
 * colours back unchanged. A caller fills the struct, wraps it in the theme, and readers then reach
 * the values through the virtual interface. Nothing is computed or defaulted on the way. The
 * stored colours stay public and writable without a lock, so finish changing them before other
 * threads read the theme.
 */
#pragma once

#include "Talvik/api/appearance/Theme.hpp"

namespace talvik {

// The 17 colours of a theme as plain values, to be written with designated
// initialisers: ThemeColors{.background = ..., .buttonOutline = std::nullopt, ...}.
struct ThemeColors {
  // Designated initialisers must follow declaration order, so moving a field breaks callers that
  // name it. A field left out starts as an empty optional.
  ThemeColor background{};
  ThemeColor botMessageBackground{};
  ThemeColor botMessageText{};
  ThemeColor buttonBackground{};
  ThemeColor buttonOutline{};
  ThemeColor buttonText{};
  ThemeColor chatLogElements{};
  ThemeColor navBarBackground{};
  ThemeColor navBarText{};
  ThemeColor inputBackground{};
  ThemeColor inputText{};
  ThemeColor userMessageBackground{};
  ThemeColor userMessageText{};
  ThemeColor buttonSelectedBackground{};
  ThemeColor defaultShadow{};
  ThemeColor inputCursor{};
  ThemeColor maintenanceHeaderBackground{};

  // Two empty colours compare equal; an empty one differs from any set one, black included.
  friend bool operator==(const ThemeColors&, const ThemeColors&) = default;
};

// A theme of stored colours; an empty one is answered as empty.
class CustomTheme final : public Theme {
public:
  CustomTheme() = default;
  explicit CustomTheme(ThemeColors themeColors) : colors(std::move(themeColors)) {}

  ThemeColors colors;

  ThemeColor background() const override { return colors.background; }
  ThemeColor botMessageBackground() const override { return colors.botMessageBackground; }
  ThemeColor botMessageText() const override { return colors.botMessageText; }
  ThemeColor buttonBackground() const override { return colors.buttonBackground; }
  ThemeColor buttonOutline() const override { return colors.buttonOutline; }
  ThemeColor buttonText() const override { return colors.buttonText; }
  ThemeColor chatLogElements() const override { return colors.chatLogElements; }
  ThemeColor navBarBackground() const override { return colors.navBarBackground; }
  ThemeColor navBarText() const override { return colors.navBarText; }
  ThemeColor inputBackground() const override { return colors.inputBackground; }
  ThemeColor inputText() const override { return colors.inputText; }
  ThemeColor userMessageBackground() const override { return colors.userMessageBackground; }
  ThemeColor userMessageText() const override { return colors.userMessageText; }
  ThemeColor buttonSelectedBackground() const override { return colors.buttonSelectedBackground; }
  ThemeColor defaultShadow() const override { return colors.defaultShadow; }
  ThemeColor inputCursor() const override { return colors.inputCursor; }
  ThemeColor maintenanceHeaderBackground() const override { return colors.maintenanceHeaderBackground; }

  // A defaulted comparison would be deleted here, because it would also compare the base class and
  // Theme has no operator==.
  friend bool operator==(const CustomTheme& a, const CustomTheme& b) { return a.colors == b.colors; }
};

}  // namespace talvik
