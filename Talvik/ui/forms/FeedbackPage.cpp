/*
 * Makes the wrapping heading of a feedback page and ties it, with one body view below, to the
 * page's top and sides by constraints.
 */
#include "Talvik/ui/forms/FeedbackPage.hpp"

#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

std::shared_ptr<ui::Label> makeFeedbackTitleLabel(const std::string& text) {
  auto label = ui::Label::make();
  label->setText(text);
  label->setTextColor(ui::Color::black());
  label->setFont(ui::Font::boldSystem(18));
  label->setTextAlignment(ui::TextAlignment::center);
  // Zero lifts the line limit, so a long title wraps and pushes the body down.
  label->setNumberOfLines(0);
  label->setLineBreakMode(ui::LineBreakMode::byWordWrapping);
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  return label;
}

void placeTitleAbove(ui::View& page, const std::shared_ptr<ui::Label>& title, const std::shared_ptr<ui::View>& body) {
  page.addSubview(title);
  page.addSubview(body);
  body->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Both views must already be in the page when these constraints tie them to it. The negative
  // trailing constants move the right edges inwards.
  ui::LayoutConstraint::activate({
      title->topAnchor().equalTo(page.topAnchor()),
      title->leadingAnchor().equalTo(page.leadingAnchor(), 16),
      title->trailingAnchor().equalTo(page.trailingAnchor(), -16),
      body->topAnchor().equalTo(title->bottomAnchor(), 16),
      body->leadingAnchor().equalTo(page.leadingAnchor(), 16),
      body->trailingAnchor().equalTo(page.trailingAnchor(), -16),
  });
}

}  // namespace talvik
