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
  // The type of a file by its extension (any case, without the dot); plain
  // data for one the platform does not know.
  static UTType forFileExtension(const std::string& extension);

  // Whether a file of this type is one of `type`: JPEG and PNG are images,
  // and every type is data.
  bool conformsTo(const UTType& type) const;
  bool operator==(const UTType&) const = default;
};

}  // namespace ui
