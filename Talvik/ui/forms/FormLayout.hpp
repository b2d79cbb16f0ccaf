#pragma once

#include "platform/ui/View.hpp"

namespace talvik {

// Ties the view's four edges to those of `to`.
void pinToEdges(ui::View& view, const ui::View& to);

}  // namespace talvik
