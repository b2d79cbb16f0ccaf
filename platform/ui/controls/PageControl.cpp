/*
 * Clamps counts and positions: shrinking from 5 pages to 2 moves page 4 to page 1.
 */
#include "platform/ui/controls/PageControl.hpp"

#include <algorithm>

namespace ui {

void PageControl::setNumberOfPages(int pages) {
  numberOfPages_ = std::max(pages, 0);
  setCurrentPage(currentPage_);
}

void PageControl::setCurrentPage(int page) { currentPage_ = std::clamp(page, 0, std::max(numberOfPages_ - 1, 0)); }

}  // namespace ui
