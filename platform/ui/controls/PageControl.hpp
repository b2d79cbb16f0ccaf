/*
 * Holds the page count, the current page and the display settings of a page indicator. Both page
 * setters keep the current page between 0 and the last page, or at 0 when there are no pages.
 */
#pragma once

#include <optional>

#include "platform/ui/app/Control.hpp"

namespace ui {

class PageControl : public Control {
public:
  explicit PageControl(Rect frame = {}) : Control(frame) {}
  static std::shared_ptr<PageControl> make() { return std::make_shared<PageControl>(); }
  std::string typeName() const override { return "PageControl"; }

  int numberOfPages() const { return numberOfPages_; }
  void setNumberOfPages(int pages);
  // Clamped into the pages.
  int currentPage() const { return currentPage_; }
  // Set the number of pages first: while it is still 0, any page given here becomes 0 and isn't
  // remembered.
  void setCurrentPage(int page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides) { hidesForSinglePage_ = hides; }
  // Empty until a colour is set.
  const std::optional<Color>& pageIndicatorTintColor() const { return pageTint_; }
  void setPageIndicatorTintColor(std::optional<Color> color) { pageTint_ = std::move(color); }
  const std::optional<Color>& currentPageIndicatorTintColor() const { return currentTint_; }
  void setCurrentPageIndicatorTintColor(std::optional<Color> color) { currentTint_ = std::move(color); }

private:
  int numberOfPages_ = 0;
  int currentPage_ = 0;
  bool hidesForSinglePage_ = false;
  std::optional<Color> pageTint_;
  std::optional<Color> currentTint_;
};

}  // namespace ui
