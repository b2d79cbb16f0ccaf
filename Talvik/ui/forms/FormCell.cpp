/*
 * Draws a bot form as a white rounded card inside a chat table row. The card, title, buttons and
 * summary label are made once per cell, while their places and the field rows are set up again on
 * every build. `buildForm` empties the cell first, then lays out either the editable fields with
 * their buttons or one label of text, depending on the form's state. It needs `form` to be set
 * beforehand and leaves the row empty without one. Reuse clears the form, the answers and the
 * callbacks, so a recycled cell carries nothing over to its next message.
 */
#include "Talvik/ui/forms/FormCell.hpp"

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/kit/AIAttributedString.hpp"
#include "Talvik/ui/kit/ControlActions.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

namespace {

constexpr int contentTag = 1;
constexpr int containerTag = 2;

std::shared_ptr<ui::Label> makeRowLabel(const std::string& text, const ui::Font& font, ui::Color color) {
  auto label = ui::Label::make();
  label->setFont(font);
  label->setNumberOfLines(0);
  label->setTextAlignment(ui::TextAlignment::left);
  label->setContentCompressionResistancePriority(1000, ui::LayoutAxis::vertical);
  label->setTextColor(color);
  label->setText(text);
  return label;
}

// Read from the theme at each summary build, so a changed theme shows once the cell is built
// again. Black stands in when the theme sets no colour.
ui::Color botTextColor() {
  return ThemeManager::shared()->currentTheme()->botMessageText().value_or(ui::Color::black());
}

}  // namespace

FormCell::FormCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
  stackView->setAxis(ui::LayoutAxis::vertical);
  stackView->setSpacing(8);
  stackView->setDistribution(ui::StackViewDistribution::fill);
  setupViews();
  resetCellLook();
}

void FormCell::setupViews() {
  containerView->setBackgroundColor(ui::Color::white());
  containerView->layer()->setCornerRadius(18);
  containerView->setTag(containerTag);
  addShadow(*containerView, ui::Color::systemBlue(), 0.1, ui::Size{2, 2}, 4);
  titleImage->setContentMode(ui::ContentMode::scaleAspectFit);
  // Template rendering ignores the image's own colours and draws its shape in the tint colour set
  // below. If the image can't be found, the view simply stays empty.
  if (auto image = frameworkImage("list.bullet")) {
    titleImage->setImage(image->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate));
  }
  titleImage->setTintColor(ui::Color::black());
  for (const auto& label : {titleLabel, label_reset}) {
    label->setFont(ui::Font::system(16));
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlignment::left);
    // Required priority keeps the layout from squeezing wrapped text vertically, so the row has to
    // grow instead.
    label->setContentCompressionResistancePriority(1000, ui::LayoutAxis::vertical);
  }
  titleLabel->setBackgroundColor(ui::Color::clear());
  buttonCancel->setTitle("");
  buttonCancel->setTitleColor(ui::Color::black());
  buttonCancel->setBackgroundColor(ui::Color::white());
  buttonSubmit->setTitle("");
  // The cell owns the buttons and the buttons hold these closures, so a strong capture would form
  // a cycle and the cell would never be freed.
  const ui::Weak<FormCell> weakSelf(this);
  setAction(*buttonCancel, ui::ControlEvents::touchUpInside, [weakSelf] {
    if (auto* self = weakSelf.get()) self->cancelTapped();
  });
  setAction(*buttonSubmit, ui::ControlEvents::touchUpInside, [weakSelf] {
    if (auto* self = weakSelf.get()) self->submitTapped();
  });
  // Every one of these views is placed by constraints only. Frames turned into automatic
  // constraints would conflict with them.
  for (const auto& view : std::vector<std::shared_ptr<ui::View>>{containerView, stackView, titleImage, titleLabel,
                                                                 buttonCancel, buttonSubmit, label_reset}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
}

void FormCell::resetCellLook() {
  setSelectionStyle(ui::TableViewCellSelectionStyle::none);
  setBackgroundColor(ui::Color::clear());
  contentView()->setBackgroundColor(ui::Color::clear());
  contentView()->setTag(contentTag);
}

void FormCell::setButtonsEnabled(bool enabled) {
  buttonCancel->setEnabled(enabled);
  buttonSubmit->setEnabled(enabled);
}

// An empty update pair makes the table ask for row heights again without reloading the cells, so
// the control being typed in stays in place. Animations are off meanwhile, so the row doesn't
// visibly slide with each new line of text. A table that is already gone is ignored.
void FormCell::relayoutTable() {
  auto table = containingTableView.lock();
  if (!table) return;
  ui::View::setAnimationsEnabled(false);
  table->beginUpdates();
  table->endUpdates();
  ui::View::setAnimationsEnabled(true);
}

// The stored answers must go along with the form: they are keyed by field slug alone, so another
// form with the same slug would otherwise open with this one's answer.
void FormCell::prepareForReuse() {
  ui::TableViewCell::prepareForReuse();
  platform::Console::print("FormCell - prepareForReuse called");
  resetViews();
  form = nullptr;
  chatMessage = nullptr;
  containingTableView.reset();
  cancelCallback = nullptr;
  submitCallback = nullptr;
  formFields.clear();
  errorMessages.clear();
  // The form shown before may have been on its way; the next one is not yet.
  setButtonsEnabled(true);
  layoutIfNeeded();
  resetCellLook();
}

// Empties the view tree only; `form` and `formFields` stay. That is why `buildForm` can call it
// first and still refill the new controls with what the user had entered.
void FormCell::resetViews() {
  titleLabel->setText("");
  removeAllArrangedSubviews(*stackView);
  for (const auto& view : std::vector<std::shared_ptr<ui::View>>{buttonCancel, buttonSubmit, titleLabel, titleImage,
                                                                 label_reset, stackView, containerView}) {
    view->removeFromSuperview();
  }
  // The list is copied before the loop, since removing a view changes the list of children.
  for (auto subviews = contentView()->subviews(); const auto& view : subviews) view->removeFromSuperview();
  // The card is used again for both layouts, so constraints left over from the previous one would
  // compete with the new ones.
  containerView->removeConstraints(containerView->constraints());
}

void FormCell::buildForm() {
  resetViews();
  if (!form) return;
  buttonCancel->setTitle(form->texts.cancelButtonText);
  buttonSubmit->setTitle(form->texts.submitButtonText);
  const auto state = form->state.value();
  // A form in a state other than these three shows nothing, as the views were already removed
  // above.
  if (state != FormSate::active && state != FormSate::submitted && state != FormSate::cancelled) return;
  if (contentView()->containsSubview(containerTag)) return;
  if (state == FormSate::active) {
    buildActive(*form);
  } else {
    buildSummary(*form, state == FormSate::cancelled);
  }
}

// Both builders call this first, because their own constraints refer to the card and the title
// label placed here. Without a title neither the label nor the icon is in the card, so the caller
// must then anchor to the card's top instead.
void FormCell::addContainer(bool withTitle, bool active) {
  auto& content = *contentView();
  content.addSubview(containerView);
  pinToEdges(*containerView, content, {0, 20, 14, 20});
  if (!withTitle) return;
  containerView->addSubview(titleLabel);
  containerView->addSubview(titleImage);
  ui::LayoutConstraint::activate({
      titleImage->centerYAnchor().equalTo(titleLabel->centerYAnchor()),
      titleImage->leadingAnchor().equalTo(containerView->leadingAnchor(), 20),
      titleImage->widthAnchor().equalToConstant(14),
      titleLabel->topAnchor().equalTo(containerView->topAnchor(), 14),
      titleLabel->leadingAnchor().equalTo(titleImage->trailingAnchor(), 8),
      titleLabel->trailingAnchor().equalTo(containerView->trailingAnchor(), -20),
  });
  // A cancelled form keeps its title on one fixed line.
  ui::LayoutConstraint::activate({active || form->state.value() != FormSate::cancelled
                                      ? titleImage->heightAnchor().equalTo(titleImage->widthAnchor())
                                      : titleLabel->heightAnchor().equalToConstant(20)});
  titleLabel->setText(form->texts.title);
}

void FormCell::buildActive(const FormDTO& shown) {
  const bool withTitle = shown.texts.title.has_value();
  addContainer(withTitle, true);
  containerView->addSubview(stackView);
  containerView->addSubview(buttonCancel);
  containerView->addSubview(buttonSubmit);
  // From top to bottom these links form an unbroken chain: card or title, field stack, Submit,
  // card bottom. The chain lets the row work out its own height; dropping one link would leave it
  // undefined. Cancel hangs off Submit, 20 points to its left and centred on the same line.
  ui::LayoutConstraint::activate({
      stackView->leadingAnchor().equalTo(containerView->leadingAnchor(), 20),
      stackView->trailingAnchor().equalTo(containerView->trailingAnchor(), -20),
      stackView->bottomAnchor().equalTo(buttonSubmit->topAnchor(), -8),
      buttonSubmit->trailingAnchor().equalTo(containerView->trailingAnchor(), -20),
      buttonSubmit->bottomAnchor().equalTo(containerView->bottomAnchor(), -14),
      buttonCancel->trailingAnchor().equalTo(buttonSubmit->leadingAnchor(), -20),
      buttonCancel->centerYAnchor().equalTo(buttonSubmit->centerYAnchor()),
      withTitle ? stackView->topAnchor().equalTo(titleLabel->bottomAnchor(), 8)
                : stackView->topAnchor().equalTo(containerView->topAnchor(), 14),
  });
  for (const auto& field : shown.fields) addFieldRows(field);
}

// The control is made first, so a field whose input type isn't known adds no orphaned label
// either. A required field labelled "Email" is headed "Email *".
void FormCell::addFieldRows(const FormFieldDTO& field) {
  auto control = makeControl(field);
  if (!control) return;
  stackView->addArrangedSubview(
      makeRowLabel(field.texts.label + (field.required ? " *" : ""), ui::Font::boldSystem(16), ui::Color::black()));
  stackView->addArrangedSubview(control);
  if (field.texts.helpText) {
    stackView->addArrangedSubview(makeRowLabel(*field.texts.helpText, ui::Font::system(14), ui::Color::darkGray()));
  }
}

void FormCell::buildSummary(const FormDTO& shown, bool cancelled) {
  const bool withTitle = shown.texts.title.has_value();
  addContainer(withTitle, false);
  containerView->addSubview(label_reset);
  ui::LayoutConstraint::activate({
      withTitle ? label_reset->topAnchor().equalTo(titleLabel->bottomAnchor(), 8)
                : label_reset->topAnchor().equalTo(containerView->topAnchor(), 14),
      label_reset->leadingAnchor().equalTo(containerView->leadingAnchor(), 20),
      label_reset->trailingAnchor().equalTo(containerView->trailingAnchor(), -20),
      label_reset->bottomAnchor().equalTo(containerView->bottomAnchor(), -14),
  });
  const auto color = botTextColor();
  if (cancelled) {
    AIAttributedString text("\n" + shown.texts.cancelText);
    text.addAttribute(std::nullopt, ui::Font::system(16)).addAttribute(std::nullopt, color);
    label_reset->setAttributedText(text.attributedString);
    return;
  }
  // The summary reads the answers from the form itself, not from the cell's `formFields`, so it
  // also works in a cell where nothing was typed. A field "Name" answered with "Ann" adds
  // "Name\nAnn\n\n"; one without an answer keeps its label above an empty line.
  const auto answers = shown.submittedFields();
  std::string summary = "\n";
  for (const auto& field : shown.fields) {
    auto answer = answers.find(field.slug);
    summary += field.texts.label + "\n" + (answer == answers.end() ? "" : answer->second) + "\n\n";
  }
  AIAttributedString text(summary);
  // Styling needs a second pass because each attribute is given the piece of text it applies to,
  // which must already be in the finished string. Missing or empty answers have no text to style.
  for (const auto& field : shown.fields) {
    text.addAttribute(field.texts.label, ui::Font::boldSystem(14)).addAttribute(field.texts.label, color);
    auto answer = answers.find(field.slug);
    if (answer == answers.end() || answer->second.empty()) continue;
    text.addAttribute(answer->second, ui::Font::system(13)).addAttribute(answer->second, color);
  }
  label_reset->setAttributedText(text.attributedString);
}

}  // namespace talvik
