/*
 * Maps file extensions to type identifiers and tests whether one type counts as another.
 */
#include "platform/graphics/UTType.hpp"

#include <algorithm>
#include <cctype>

namespace ui {

UTType UTType::forFileExtension(const std::string& extension) {
  std::string lower = extension;
  // Taken as unsigned char because std::tolower is undefined for negative values, which plain char
  // can hold.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "jpg" || lower == "jpeg") return jpeg();
  if (lower == "png") return png();
  if (lower == "pdf") return pdf();
  if (lower == "txt") return plainText();
  return data();
}

bool UTType::conformsTo(const UTType& type) const {
  if (*this == type || type == data()) return true;
  return type == image() && (*this == jpeg() || *this == png());
}

}  // namespace ui
