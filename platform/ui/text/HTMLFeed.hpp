#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/text/HTMLEvents.hpp"

namespace ui {

// The document as libxml2 is to read it under `reading`, or nothing when
// that is `html` itself. Tags, comments and script content are found as
// libxml2 finds them, so that what it is given means what `html` meant.
std::optional<std::string> parserInput(std::string_view html, const HTMLReading& reading);

}  // namespace ui
