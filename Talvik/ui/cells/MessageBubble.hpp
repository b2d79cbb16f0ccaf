#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/Color.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// The rounded bubble behind a message's text, tagged 2 as every message cell's is.
std::shared_ptr<ui::View> makeMessageBubble(std::optional<ui::Color> background);

// A message's text label: 16 pt, any number of lines, never squeezed vertically.
std::shared_ptr<ui::Label> makeMessageLabel();

}  // namespace talvik
