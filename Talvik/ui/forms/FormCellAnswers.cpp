// The form cell's controls, the answers they report and what Submit and
// Cancel do with them.
#include <algorithm>
#include <charconv>

#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/ui/forms/AICheckBox.hpp"
#include "Talvik/ui/forms/AIDropdown.hpp"
#include "Talvik/ui/forms/AIFileUpload.hpp"
#include "Talvik/ui/forms/AIInput.hpp"
#include "Talvik/ui/forms/AIRadioButton.hpp"
#include "Talvik/ui/forms/AISlider.hpp"
#include "Talvik/ui/forms/FormCell.hpp"
#include "Talvik/ui/kit/AIAlert.hpp"
#include "platform/foundation/Console.hpp"

namespace talvik {

namespace {

using Options = std::vector<FormFieldOptionDTO>;

// Missing attributes and missing options both give an empty list, so the choice controls are built
// without choices and no caller has to check for null.
Options optionsOf(const FormFieldDTO& field) {
  if (!field.attributes || !field.attributes->options) return {};
  return *field.attributes->options;
}

std::vector<std::string> labelsOf(const Options& options) {
  std::vector<std::string> labels;
  for (const auto& option : options) labels.push_back(option.label);
  return labels;
}

// The choice controls report labels, while the stored answers are option values; this lookup and
// `optionValued` translate between the two. The first match wins when several options are equal.
// The result points into `options`, so it must not outlive that vector.
const FormFieldOptionDTO* optionLabelled(const Options& options, const std::string& label) {
  auto found = std::find_if(options.begin(), options.end(), [&](const auto& option) { return option.label == label; });
  return found == options.end() ? nullptr : &*found;
}

const FormFieldOptionDTO* optionValued(const Options& options, const std::string& value) {
  auto found = std::find_if(options.begin(), options.end(), [&](const auto& option) { return option.value == value; });
  return found == options.end() ? nullptr : &*found;
}

// The first validator that sets the bound, in list order.
template <class Member>
std::optional<std::int64_t> firstBound(const FormFieldDTO& field, Member member) {
  // `member` picks which bound to read, so the same walk serves minimum, maximum and maximum
  // length. Validators that leave that bound unset are passed over.
  if (!field.validators) return std::nullopt;
  for (const auto& validator : *field.validators) {
    if (validator.*member) return validator.*member;
  }
  return std::nullopt;
}

// Empty pieces are dropped: "a,,b" gives "a" and "b", and an empty text gives no pieces. When no
// comma is left, `find` returns its largest value and `min` cuts that down to the text's end, so
// the last piece is taken and the next start lies past the end, which stops the loop.
std::vector<std::string> splitOnCommas(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto comma = std::min(text.find(',', start), text.size());
    if (comma > start) pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

std::string joined(const std::vector<std::string>& pieces, const std::string& separator) {
  std::string text;
  for (std::size_t index = 0; index < pieces.size(); ++index) text += (index == 0 ? "" : separator) + pieces[index];
  return text;
}

// The whole text has to be a number: "12" gives 12, while "12px" stops early and gives nothing.
// The parsing doesn't depend on the user's locale, so the decimal sign is always a point.
std::optional<float> parseFloat(const std::string& text) {
  float value = 0;
  auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// A slug that was never answered and one whose answer was cleared both give null, so the controls
// start out the same way in either case.
const std::string* FormCell::storedText(const std::string& slug) const {
  auto entry = formFields.find(slug);
  if (entry == formFields.end() || !entry->second) return nullptr;
  return entry->second->asText();
}

// Passing no value keeps the slug but empties its entry, which `collectedValues` then leaves out.
void FormCell::store(const std::string& slug, std::optional<FieldValue> value) { formFields[slug] = std::move(value); }

// Null means the input type isn't known, and `addFieldRows` then skips the whole field.
std::shared_ptr<ui::View> FormCell::makeControl(const FormFieldDTO& field) {
  if (!field.inputType.isKnown()) return nullptr;
  switch (*field.inputType.known()) {
    case FormFieldInputTypeCase::text:
    case FormFieldInputTypeCase::textArea:
    case FormFieldInputTypeCase::email:
    case FormFieldInputTypeCase::number: return makeTextInput(field);
    case FormFieldInputTypeCase::range: return makeSlider(field);
    case FormFieldInputTypeCase::select: return makeDropdown(field);
    case FormFieldInputTypeCase::file: return makeFileUpload(field);
    case FormFieldInputTypeCase::radio: return makeRadioButton(field);
    case FormFieldInputTypeCase::checkbox: return makeCheckBox(field);
  }
  return nullptr;
}

std::shared_ptr<ui::View> FormCell::makeTextInput(const FormFieldDTO& field) {
  // The settings start out as those of a plain one-line text field; the branches below change only
  // what the other three types need.
  AIInput::Input input;
  if (const auto* text = storedText(field.slug)) input.text = *text;
  input.placeholder = field.texts.placeholderText;
  input.keyboardType = ui::KeyboardType::default_;
  input.minimum = firstBound(field, &FormFieldValidatorDTO::minimum);
  input.maximum = firstBound(field, &FormFieldValidatorDTO::maximum);
  input.characterLimit = firstBound(field, &FormFieldValidatorDTO::maxLength);
  input.inputType = AIInput::InputType::text;
  input.isMultiline = false;
  input.field = field;
  const ui::Weak<FormCell> weakSelf(this);
  if (field.inputType == FormFieldInputTypeCase::textArea) {
    input.isMultiline = true;
    // Only the multi-line input can change height while the user types, so only it asks the table
    // to measure the row again.
    input.inputContentSizeDidChange = [weakSelf](AIInput&) {
      if (auto* self = weakSelf.get()) self->relayoutTable();
    };
  } else if (field.inputType == FormFieldInputTypeCase::email) {
    input.keyboardType = ui::KeyboardType::emailAddress;
    input.inputType = AIInput::InputType::email;
  } else if (field.inputType == FormFieldInputTypeCase::number) {
    input.keyboardType = ui::KeyboardType::decimalPad;
    input.inputType = AIInput::InputType::number;
  }
  auto control = std::make_shared<AIInput>();
  control->configure(input);
  // Set after `configure`, so filling in the stored text can't report back as a new answer while
  // that call runs. The slug is copied because the closure outlives the `field` reference.
  control->textfieldChangedCallback = [weakSelf, slug = field.slug](const std::string& text) {
    if (auto* self = weakSelf.get()) self->store(slug, FieldValue::text(text));
  };
  control->textfieldShouldReturnCallback = [] {};
  return control;
}

std::shared_ptr<ui::View> FormCell::makeSlider(const FormFieldDTO& field) {
  AISlider::Input input;
  // Without validators the range runs from 0 to 1. The slider starts at its minimum unless an
  // earlier answer can be read as a number.
  input.min = static_cast<float>(firstBound(field, &FormFieldValidatorDTO::minimum).value_or(0));
  input.max = static_cast<float>(firstBound(field, &FormFieldValidatorDTO::maximum).value_or(1));
  input.value = input.min;
  if (const auto* text = storedText(field.slug)) {
    if (auto stored = parseFloat(*text)) input.value = stored;
  }
  if (field.attributes && field.attributes->step) input.step = static_cast<float>(*field.attributes->step);
  auto control = std::make_shared<AISlider>();
  control->configure(input);
  control->valueChangedCallback = [weakSelf = ui::Weak<FormCell>(this), slug = field.slug](float value) {
    auto* self = weakSelf.get();
    auto whole = AISlider::wholeNumber(value);
    // Sliders store whole numbers as text, so 7 becomes "7", which `parseFloat` reads back on the
    // next build. When no whole number comes back, the earlier answer stays.
    if (self && whole) self->store(slug, FieldValue::text(std::to_string(*whole)));
  };
  return control;
}

std::shared_ptr<ui::View> FormCell::makeDropdown(const FormFieldDTO& field) {
  const auto options = optionsOf(field);
  AIDropdown::Input input{std::nullopt, labelsOf(options), field.texts.label};
  if (const auto* text = storedText(field.slug)) {
    // The options lie next to each other in the vector, so subtracting its start from the found
    // pointer gives the index: the third option gives 2. An answer that matches no option leaves
    // nothing selected.
    if (const auto* chosen = optionValued(options, *text))
      input.selectedIndex = static_cast<int>(chosen - options.data());
  }
  auto control = std::make_shared<AIDropdown>();
  control->configure(input);
  control->valueChangedCallback = [weakSelf = ui::Weak<FormCell>(this), slug = field.slug, options](const std::string&,
                                                                                                    int index) {
    auto* self = weakSelf.get();
    // The closure holds its own copy of the options, in the same order as the labels given to the
    // control, so a valid index always finds the matching value.
    if (!self || index < 0 || index >= static_cast<int>(options.size())) return;
    self->store(slug, FieldValue::text(options[static_cast<std::size_t>(index)].value));
  };
  return control;
}

std::shared_ptr<ui::View> FormCell::makeFileUpload(const FormFieldDTO& field) {
  const auto config = TalvikChatClient::config();
  auto control = std::make_shared<AIFileUpload>();
  control->configure({field.texts.placeholderText, config.allowCameraAccess, config.allowPhotoLibraryAccess});
  const ui::Weak<FormCell> weakSelf(this);
  const auto slug = field.slug;
  // All three callbacks write to the same slug, so a file replaces an image chosen before it and
  // the other way round, and clearing empties the entry for both.
  control->imageSelectedCallback = [weakSelf, slug](const std::shared_ptr<ui::Image>& image) {
    if (auto* self = weakSelf.get()) self->store(slug, FieldValue::image(image));
  };
  control->fileSelectedCallback = [weakSelf, slug](const AIFileUpload::Bytes& data, const std::string& name) {
    if (auto* self = weakSelf.get()) self->store(slug, FieldValue::fileData(data, name));
  };
  control->selectionClearedCallback = [weakSelf, slug] {
    if (auto* self = weakSelf.get()) self->store(slug, std::nullopt);
  };
  // Every build makes a new control, so an earlier choice has to be put back from `formFields`. An
  // entry emptied by clearing leaves the control blank.
  auto entry = formFields.find(slug);
  if (entry != formFields.end() && entry->second) {
    if (const auto* image = entry->second->asImage()) {
      control->selectedImage = *image;
      control->updateSelectionDisplay();
    } else if (const auto* file = entry->second->asFileData()) {
      control->handlePickedFile(file->data, file->filename);
    }
  }
  return control;
}

std::shared_ptr<ui::View> FormCell::makeRadioButton(const FormFieldDTO& field) {
  const auto options = optionsOf(field);
  AIRadioButton::Input input{std::nullopt, labelsOf(options)};
  if (const auto* text = storedText(field.slug)) {
    const auto* chosen = optionValued(options, *text);
    // Stored text that matches no option is used as the label itself. This mirrors the callback
    // below, which stores the bare label when it finds no option for it.
    input.selectedOption = chosen ? chosen->label : *text;
  }
  auto control = std::make_shared<AIRadioButton>();
  control->configure(input);
  control->valueChangedCallback = [weakSelf = ui::Weak<FormCell>(this), slug = field.slug,
                                   options](const std::string& label) {
    auto* self = weakSelf.get();
    if (!self) return;
    const auto* chosen = optionLabelled(options, label);
    self->store(slug, FieldValue::text(chosen ? chosen->value : label));
  };
  return control;
}

std::shared_ptr<ui::View> FormCell::makeCheckBox(const FormFieldDTO& field) {
  const auto options = optionsOf(field);
  AICheckBox::Input input{std::nullopt, labelsOf(options)};
  if (const auto* text = storedText(field.slug)) {
    std::vector<std::string> ticked;
    // With "a,c" stored, the options valued "a" and "c" are ticked again by their labels. Values
    // that no longer belong to an option are dropped.
    for (const auto& value : splitOnCommas(*text)) {
      if (const auto* option = optionValued(options, value)) ticked.push_back(option->label);
    }
    input.selectedOptions = std::move(ticked);
  }
  auto control = std::make_shared<AICheckBox>();
  control->configure(input);
  control->valueChangedCallback = [weakSelf = ui::Weak<FormCell>(this), slug = field.slug,
                                   options](const std::vector<std::string>& labels) {
    auto* self = weakSelf.get();
    if (!self) return;
    std::vector<std::string> values;
    for (const auto& label : labels) {
      if (const auto* option = optionLabelled(options, label)) values.push_back(option->value);
    }
    // The ticked values share one text, which relies on option values holding no comma themselves.
    // Unticking everything stores an empty text rather than clearing the entry, so
    // `collectedValues` still includes the slug.
    self->store(slug, FieldValue::text(joined(values, ",")));
  };
  return control;
}

FormValidator::Result FormCell::validate(const FormFieldDTO& field, const std::string& value) {
  return FormValidator::validate(field, value);
}

bool FormCell::validate() {
  if (!form) return false;
  // Cleared before each check, so a message from an earlier attempt can't survive: afterwards the
  // map is empty on success and holds one entry on failure.
  errorMessages.clear();
  auto problem = FormValidator::firstProblem(form->fields, formFields);
  if (!problem) return true;
  errorMessages[problem->slug] = problem->message;
  return false;
}

std::map<std::string, FormCell::FieldValue> FormCell::collectedValues() const {
  std::map<std::string, FieldValue> values;
  for (const auto& [slug, value] : formFields) {
    if (value) values.emplace(slug, *value);
  }
  return values;
}

void FormCell::submitTapped() {
  platform::Console::print("Submit button clicked");
  if (!validate()) {
    showErrors();
    return;
  }
  // The callback receives only the message. The answers stay in the cell, where `collectedValues`
  // gathers them.
  if (chatMessage && submitCallback) submitCallback(chatMessage);
}

// Cancelling skips validation, so a half-filled form can be dismissed, and it leaves the entered
// answers as they are.
void FormCell::cancelTapped() {
  platform::Console::print("Cancel button clicked");
  if (chatMessage && cancelCallback) cancelCallback(chatMessage);
}

void FormCell::showErrors() {
  std::vector<std::string> lines;
  // Each line names the field by its slug, not its label, as in "email: " followed by the message.
  for (const auto& [slug, message] : errorMessages) lines.push_back(slug + ": " + message);
  AIAlert::displayNativeMessage(joined(lines, "\n"), "Error", ui::AlertControllerStyle::alert,
                                {AIAlert::AlertButton::okay()});
}

}  // namespace talvik
