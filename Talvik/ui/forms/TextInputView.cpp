/*
 * Sets up a bordered text box under a title and reports its edits. A change goes from the text
 * view to Editor, from there to the page's textViewDidChange, and on to onTextChanged if one is
 * set.
 */
#include "Talvik/ui/forms/TextInputView.hpp"

#include "Talvik/ui/forms/FeedbackPage.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

// The text view holds its delegate weakly; this one lives with the page.
class TextInputView::Editor : public ui::TextViewDelegate {
public:
  explicit Editor(TextInputView& owner) : owner_(&owner) {}
  void textViewDidChange(ui::TextView& changed) override {
    if (auto* page = owner_.get()) page->textViewDidChange(changed);
  }

private:
  // Weak because the page owns this object through editor_; a strong pointer back would keep both
  // alive.
  ui::Weak<TextInputView> owner_;
};

TextInputView::TextInputView(TextInputData data)
    : TitledFeedbackPage(std::move(data)), editor_(std::make_shared<Editor>(*this)) {
  textView->setFont(ui::Font::system(16));
  textView->layer()->setBorderWidth(1.0);
  textView->layer()->setBorderColor(ui::Color::lightGray());
  textView->layer()->setCornerRadius(8);
  textView->setBackgroundColor(ui::Color::clear());
  textView->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(editor_));
  placeTitleAbove(*this, titleLabel, textView);
  // Negative, so the box ends 16 above the page's bottom edge.
  textView->bottomAnchor().equalTo(bottomAnchor(), -16)->setActive(true);
}

void TextInputView::textViewDidChange(ui::TextView& changed) {
  if (onTextChanged) onTextChanged(changed.text());
}

}  // namespace talvik
