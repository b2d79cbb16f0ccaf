#pragma once

#include <string>

namespace ui {

// A uniform type identifier for pickers ("public.image", ...).
struct UTType {
  std::string identifier;

  static UTType image() { return {"public.image"}; }
  static UTType pdf() { return {"com.adobe.pdf"}; }
  static UTType plainText() { return {"public.plain-text"}; }
  static UTType png() { return {"public.png"}; }
  static UTType jpeg() { return {"public.jpeg"}; }
  static UTType data() { return {"public.data"}; }
  bool operator==(const UTType&) const = default;
};

}  // namespace ui
