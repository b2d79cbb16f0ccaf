/*
 * Centres the title in the page and also ties its four edges to the page with a margin of 16, so
 * that the page's size and the title's size follow from each other.
 */
#include "Talvik/ui/forms/FeedbackExitView.hpp"

#include "Talvik/ui/forms/FeedbackPage.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

FeedbackExitView::FeedbackExitView(FeedbackExitViewInputData data) : TitledFeedbackPage(std::move(data)) {
  addSubview(titleLabel);
  ui::LayoutConstraint::activate({
      titleLabel->centerXAnchor().equalTo(centerXAnchor()),
      titleLabel->centerYAnchor().equalTo(centerYAnchor()),
      titleLabel->topAnchor().equalTo(topAnchor(), 16),
      titleLabel->bottomAnchor().equalTo(bottomAnchor(), -16),
      titleLabel->leadingAnchor().equalTo(leadingAnchor(), 16),
      titleLabel->trailingAnchor().equalTo(trailingAnchor(), -16),
  });
}

}  // namespace talvik
