#pragma once

#include <optional>
#include <string>

#include "platform/ui/text/AttributedString.hpp"
#include "platform/graphics/Font.hpp"

namespace talvik {

// Message texts from the backend may be HTML. Both readers use the
// toolkit's importer, which never fetches anything and keeps its depth and
// size limits.

// The text as HTML in the system font at 16 points, its line breaks kept;
// nothing when it cannot be read. The text is taken literally, percent signs
// included.
std::optional<ui::AttributedString> htmlToAttributedString(const std::string& text);
// The characters of the text read as HTML (tags gone, entities decoded); the
// text itself when it cannot be read.
std::string htmlToString(const std::string& text);
// The height the text needs in `font` within `width`, rounded up to whole points.
double height(const std::string& text, double withConstrainedWidth, const ui::Font& font);

}  // namespace talvik
