/*
 * Holds the appearance and size classes that views start from.
 */
#pragma once

namespace ui {

enum class UserInterfaceStyle { unspecified, light, dark };
enum class UserInterfaceSizeClass { unspecified, compact, regular };

// A default value is light, compact and regular, not unspecified; Screen::reset relies on this.
struct TraitCollection {
  UserInterfaceStyle userInterfaceStyle = UserInterfaceStyle::light;
  UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::compact;
  UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::regular;
  bool operator==(const TraitCollection&) const = default;
};

}  // namespace ui
