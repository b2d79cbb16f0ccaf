/*
 * Draws the chosen text beside a chevron and leaves the choosing to AISelector. A tap runs
 * showSelector(); the picker's answer comes back to didSelectValue(), which updates the label and
 * then tells valueChangedCallback. configure() stores the values and the title that the next
 * showSelector() passes on, so it has to run before a tap can offer them. Colours come from the
 * current theme and are read again when the interface style changes.
 */
#include "Talvik/ui/forms/AIDropdown.hpp"

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/forms/AISelector.hpp"
#include "Talvik/ui/forms/ComponentBase.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

static_assert(ComponentBase<AIDropdown>);

namespace {

// Reads the theme on each call instead of caching the colour, so applyTheme() picks up a changed
// theme; black fills in when the theme sets no input text colour.
ui::Color inputTextColor() { return ThemeManager::shared()->currentTheme()->inputText().value_or(ui::Color::black()); }

}  // namespace

std::shared_ptr<ui::Label> AIDropdown::makeTextLabel() {
  auto label = ui::Label::make();
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  label->setBackgroundColor(ui::Color::clear());
  label->setTextColor(inputTextColor());
  label->setFont(ui::Font::system(16));
  label->setText("");
  return label;
}

AIDropdown::AIDropdown(ui::Rect frame) : ui::View(frame) {
  contentView_->setTag(1);
  contentView_->layer()->setCornerRadius(18);
  contentView_->setClipsToBounds(true);
  imageView->setBackgroundColor(ui::Color::clear());
  if (auto chevron = frameworkImage("chevron.down")) {
    // Template rendering draws the chevron in the tint colour, which is how applyTheme() can
    // recolour it.
    imageView->setImage(chevron->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate));
  }
  imageView->setContentMode(ui::ContentMode::scaleAspectFit);
  setupView();
}

void AIDropdown::setupView() {
  // A false result ends the setup before the tap handler or a constraint is added.
  if (!fillWithContent(*this, contentView_)) return;
  setBackgroundColor(ui::Color::clear());
  addConstrainedSubviews(*contentView_, {label_title, imageView});
  onTap(*this, [weakSelf = ui::Weak<AIDropdown>(this)] {
    if (auto* self = weakSelf.get()) self->showSelector();
  });
  fixSize(*imageView, 18, 18);
  ui::LayoutConstraint::activate({
      contentView_->heightAnchor().equalToConstant(40),
      label_title->topAnchor().equalTo(contentView_->topAnchor()),
      label_title->bottomAnchor().equalTo(contentView_->bottomAnchor()),
      label_title->leadingAnchor().equalTo(contentView_->leadingAnchor(), 8),
      label_title->trailingAnchor().equalTo(imageView->leadingAnchor(), -8),
      imageView->centerYAnchor().equalTo(contentView_->centerYAnchor()),
      imageView->trailingAnchor().equalTo(contentView_->trailingAnchor(), -16),
  });
  applyTheme();
}

void AIDropdown::applyTheme() {
  contentView_->setBackgroundColor(ThemeManager::shared()->currentTheme()->inputBackground());
  label_title->setTextColor(inputTextColor());
  imageView->setTintColor(inputTextColor());
}

void AIDropdown::traitCollectionDidChange(const ui::TraitCollection& previous) {
  ui::View::traitCollectionDidChange(previous);
  // Other trait changes, such as a new size class, leave the colours alone.
  if (previous.userInterfaceStyle != traitCollection().userInterfaceStyle) applyTheme();
}

void AIDropdown::configure(const Input& input) {
  values = input.values;
  dataTitle = input.dataTitle;
  // With three values, indexes 0 to 2 set the label; an absent index, -1 or 3 leaves the text as
  // it was. The callback is not called from here, so presetting a value does not count as a user's
  // choice.
  if (input.selectedIndex && *input.selectedIndex >= 0 && *input.selectedIndex < static_cast<int>(values.size())) {
    label_title->setText(values[static_cast<std::size_t>(*input.selectedIndex)]);
  }
}

void AIDropdown::showSelector() {
  ui::Application::shared().sendAction("resignFirstResponder");
  // The picker may still be open when the form goes away, so the closure looks the control up
  // again and does nothing once it is gone.
  const auto choose = [weakSelf = ui::Weak<AIDropdown>(this)](const std::string& text, int index) {
    if (auto* self = weakSelf.get()) self->didSelectValue(text, index);
  };
  AISelector::show(
      dataTitle, values, choose, [] {}, choose);
}

void AIDropdown::didSelectValue(const std::string& text, int index) {
  label_title->setText(text);
  if (valueChangedCallback) valueChangedCallback(text, index);
}

}  // namespace talvik
