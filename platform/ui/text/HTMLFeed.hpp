#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/text/HTMLEvents.hpp"

namespace ui {

// The document as libxml2 is to read it under `reading`, or nothing when
// that is `html` itself. Tags, comments, doctypes and script and style
// content are found by the rules libxml2 2.9 (2.9.14 as tried) reads them
// by, so that what it is given means what `html` meant; another series may
// read some malformed markup otherwise.
std::optional<std::string> parserInput(std::string_view html, const HTMLReading& reading);

}  // namespace ui
