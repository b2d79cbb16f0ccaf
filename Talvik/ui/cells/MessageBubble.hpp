#pragma once

#include <initializer_list>
#include <memory>
#include <optional>

#include "platform/graphics/Color.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// The chat's rounded bubble, with corners of 18 points.
std::shared_ptr<ui::View> makeRoundBubble(std::optional<ui::Color> background);

// The rounded bubble behind a message's text, tagged 2 as every message cell's is.
std::shared_ptr<ui::View> makeMessageBubble(std::optional<ui::Color> background);

// A message's text label: 16 pt, any number of lines, never squeezed vertically.
std::shared_ptr<ui::Label> makeMessageLabel();

// A message bubble's place across its row: 20 points in from the side it
// hangs on, at most two thirds of the row wide.
void placeMessageBubble(ui::View& bubble, const ui::View& content, bool alignedRight);

// Puts a message's text at the bubble's padding: 10 points below its top and
// 14 in from each side; where the text ends is the cell's own choice.
void padInBubble(ui::View& text, const ui::View& bubble);

// Lays a reused message row out afresh and takes any transform off its views.
void settleForReuse(ui::View& cell, std::initializer_list<ui::View*> views);

}  // namespace talvik
