/*
 * Runs one form field on either of two editors, a single-line textfield or a multi-line textView;
 * isMultiline_ decides which one is laid out and which one text() and setText() address. An edit
 * travels from the editor through EditorDelegate to handleTextChange(), which reports it, recounts
 * the characters and sends the result of validate() through isValidSubject. The subscription made
 * in bindValidation() then paints or clears the border. configure() supplies the limits and rules
 * these steps read; until it has run, validate() accepts any text.
 */
#include "Talvik/ui/forms/AIInput.hpp"

#include <limits>

#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/ui/forms/ComponentBase.hpp"
#include "Talvik/ui/forms/FormValidator.hpp"
#include "Talvik/ui/kit/MadeOnce.hpp"
#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/text/Graphemes.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

static_assert(ComponentBase<AIInput>);

namespace {

// Marks the container, so that setupView() can tell whether it has already been added.
constexpr int containerTag = 1;

// Serves as the textfield's left and right view, keeping the text 8 points from the rounded ends.
// Each side gets its own instance, because a view can have just one superview.
std::shared_ptr<ui::View> insetView() { return ui::View::make(ui::Rect::make(0, 0, 8, 40)); }

}  // namespace

// The editors hold their delegates weakly; this one lives with the control
// and forwards to it.
class AIInput::EditorDelegate : public ui::TextFieldDelegate, public ui::TextViewDelegate {
public:
  explicit EditorDelegate(AIInput& owner) : owner_(&owner) {}

  // The return value does not depend on the callback, which is told about the key but cannot veto
  // it.
  bool textFieldShouldReturn(ui::TextField&) override {
    if (auto* input = owner_.get(); input && input->textfieldShouldReturnCallback)
      input->textfieldShouldReturnCallback();
    return true;
  }
  // Single-line edits arrive through the selection callback, which also fires when the caret
  // moves, so textfieldChangedCallback may receive the same text twice in a row.
  void textFieldDidChangeSelection(ui::TextField& field) override {
    if (auto* input = owner_.get()) input->handleTextChange(field.text());
  }
  void textViewDidChange(ui::TextView& view) override {
    if (auto* input = owner_.get()) input->handleTextChange(view.text());
  }

private:
  ui::Weak<AIInput> owner_;
};

AIInput::AIInput(ui::Rect frame) : ui::View(frame), editorDelegate_(std::make_shared<EditorDelegate>(*this)) {
  buildEditors();
  setupView();
}

AIInput::~AIInput() = default;

// The match is exact and case-sensitive: "email" gives InputType::email, while "Email" gives no
// type.
std::optional<AIInput::InputType> AIInput::inputTypeFromRawValue(const std::string& raw) {
  if (raw == "text") return InputType::text;
  if (raw == "email") return InputType::email;
  if (raw == "number") return InputType::number;
  return std::nullopt;
}

std::string AIInput::rawValue(InputType type) {
  switch (type) {
    case InputType::text: return "text";
    case InputType::email: return "email";
    case InputType::number: return "number";
  }
  // Reached just for a value outside the enumerators; it gives the function a result on every
  // path.
  return "text";
}

const std::shared_ptr<ui::View>& AIInput::contentView() {
  return madeOnce(contentView_, [&](ui::View& contentView) {
    contentView.setBackgroundColor(ui::Color::clear());
    contentView.setTranslatesAutoresizingMaskIntoConstraints(false);
    contentView.setTag(containerTag);
  });
}

void AIInput::buildEditors() {
  const auto theme = ThemeManager::shared()->currentTheme();
  textfield->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (auto color = theme->inputBackground()) textfield->setBackgroundColor(color);
  textfield->setTextColor(ui::Color::black());
  if (auto color = theme->inputCursor()) textfield->setTintColor(color);
  textfield->setFont(ui::Font::system(16));
  textfield->setPlaceholder("");
  textfield->layer()->setCornerRadius(18);
  textfield->setLeftView(insetView());
  textfield->setLeftViewMode(ui::TextFieldViewMode::always);
  textfield->setRightView(insetView());
  textfield->setRightViewMode(ui::TextFieldViewMode::always);

  textView->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (auto color = theme->inputBackground()) textView->setBackgroundColor(color);
  textView->setTextColor(ui::Color::black());
  if (auto color = theme->inputCursor()) textView->setTintColor(color);
  textView->setFont(ui::Font::system(16));
  textView->layer()->setCornerRadius(8);
  textView->setScrollEnabled(false);

  characterCountLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
  characterCountLabel->setFont(ui::Font::system(14));
  characterCountLabel->setTextColor(ui::Color::gray());
  characterCountLabel->setTextAlignment(ui::TextAlignment::right);
  characterCountLabel->setText("0/0");
}

void AIInput::setupView() {
  if (!containsSubview(containerTag)) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(true);
    auto& container = contentView();
    container->setClipsToBounds(true);
    container->setUserInteractionEnabled(true);
    addSubview(container);
    pinToEdges(*container, *this);
    layoutInputView();
  }
  bindValidation();
}

// Puts the editor chosen by isMultiline_ into the container. All three views are taken out first,
// so configure() can switch from one editor to the other without leaving the old one behind. The
// counter is added after the editor and so lies on top of it.
void AIInput::layoutInputView() {
  textfield->removeFromSuperview();
  textView->removeFromSuperview();
  characterCountLabel->removeFromSuperview();
  auto& container = contentView();
  if (!isMultiline_) {
    textfield->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(editorDelegate_));
    container->addSubview(textfield);
    container->addSubview(characterCountLabel);
    pinToEdges(*textfield, *container);
    ui::LayoutConstraint::activate({
        textfield->heightAnchor().equalToConstant(40),
        characterCountLabel->centerYAnchor().equalTo(textfield->centerYAnchor()),
        characterCountLabel->trailingAnchor().equalTo(textfield->trailingAnchor(), -8),
    });
    return;
  }
  textView->setScrollEnabled(false);
  textView->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(editorDelegate_));
  container->addSubview(textView);
  container->addSubview(characterCountLabel);
  pinToEdges(*textView, *container);
  ui::LayoutConstraint::activate({
      characterCountLabel->trailingAnchor().equalTo(textView->trailingAnchor(), -8),
      characterCountLabel->bottomAnchor().equalTo(textView->bottomAnchor(), -8),
  });
  // At priority 1000, the required level, the text view is neither stretched nor squeezed
  // vertically away from the height of its content.
  textView->setContentHuggingPriority(1000, ui::LayoutAxis::vertical);
  textView->setContentCompressionResistancePriority(1000, ui::LayoutAxis::vertical);
}

void AIInput::bindValidation() {
  // The control owns both the subject and the subscription, so a strong reference in the closure
  // would keep it alive for good.
  subscriptions_.push_back(isValidSubject.publisher().sink([weakSelf = ui::Weak<AIInput>(this)](const bool& valid) {
    if (auto* self = weakSelf.get()) self->applyValidationState(valid);
  }));
}

std::string AIInput::text() const { return isMultiline_ ? textView->text() : textfield->text(); }

void AIInput::setText(const std::optional<std::string>& text) {
  if (isMultiline_) {
    textView->setText(text.value_or(""));
  } else {
    textfield->setText(text.value_or(""));
  }
}

ui::View& AIInput::activeEditor() const {
  if (isMultiline_) return *textView;
  return *textfield;
}

void AIInput::configure(const Input& input) {
  input_ = input;
  if (input.isMultiline) {
    // The mode is settled first, because the text, the placeholder and the keyboard type below go
    // to the editor it selects. When isMultiline is absent, the present editor and its layout
    // stay.
    isMultiline_ = *input.isMultiline;
    layoutInputView();
  }
  if (input.text) setText(input.text);
  if (input.placeholder && !isMultiline_) textfield->setPlaceholder(input.placeholder);
  if (input.inputType == InputType::email) textfield->setTextContentType(ui::TextContentType::emailAddress);
  if (input.inputType == InputType::number) textfield->setKeyboardType(ui::KeyboardType::numberPad);
  // Applied after the number pad set for InputType::number, so on the single-line field an
  // explicit keyboard type wins.
  if (input.keyboardType) {
    if (isMultiline_) {
      textView->setKeyboardType(*input.keyboardType);
    } else {
      textfield->setKeyboardType(*input.keyboardType);
    }
  }
  if (input.characterLimit) characterCountLabel->setText("0/" + std::to_string(*input.characterLimit));
  // Counts the text that is really there: a field prefilled with "hello" and limited to 20
  // characters shows "5/20".
  updateCharacterCount();
}

// Without a limit the counter is blanked. Graphemes are counted, not bytes, so an accented letter
// or a joined emoji counts as one character, as the user sees it.
void AIInput::updateCharacterCount() {
  if (!input_) return;
  if (!input_->characterLimit) {
    characterCountLabel->setText(std::nullopt);
    return;
  }
  characterCountLabel->setText(std::to_string(ui::Graphemes::count(text())) + "/" +
                               std::to_string(*input_->characterLimit));
}

// Takes each edit through reporting, counting and validation, in that order, and then, for the
// multi-line editor, through resizing. The content size callback comes last, so its listener can
// measure the new height.
void AIInput::handleTextChange(const std::string& text) {
  if (textfieldChangedCallback) textfieldChangedCallback(text);
  updateCharacterCount();
  // Lowered before the send, because applyValidationState() reads it and would otherwise leave the
  // border clear on a first, invalid edit.
  isFirstTimeTyping_ = false;
  isValidSubject.send(validate());
  if (!isMultiline_) return;
  // The present width with an unlimited height yields the full height of the wrapped text, which
  // goes into the first height constraint the text view holds, if there is one.
  const double height =
      textView->sizeThatFits({textView->frame().size.width, std::numeric_limits<double>::max()}).height;
  for (const auto& constraint : textView->constraints()) {
    if (constraint->firstAttribute() == ui::LayoutAttribute::height) {
      constraint->setConstant(height);
      break;
    }
  }
  if (input_ && input_->inputContentSizeDidChange) input_->inputContentSizeDidChange(*this);
}

// Submit's own check, so that the border never says otherwise.
bool AIInput::validate() const {
  if (!input_) return true;
  return !FormValidator::textProblem(rules(), text());
}

// Requires input_ to be set, which validate() checks before it calls this. A field description
// given in the input is used whole, and the separate type and limits are then ignored. Otherwise
// one is assembled: type number with minimum 1 and maximum 5 becomes a number field with a single
// validator holding 1 and 5. With no limit at all, the validators stay unset.
FormFieldDTO AIInput::rules() const {
  if (input_->field) return *input_->field;
  FormFieldDTO field{FormFieldInputTypeCase::text, false, 0, "", {}, std::nullopt, std::nullopt};
  if (input_->inputType == InputType::number) field.inputType = FormFieldInputTypeCase::number;
  if (input_->inputType == InputType::email) field.inputType = FormFieldInputTypeCase::email;
  if (input_->minimum || input_->maximum || input_->characterLimit) {
    field.validators =
        std::vector<FormFieldValidatorDTO>{{input_->minimum, input_->maximum, input_->characterLimit, std::nullopt}};
  }
  return field;
}

// An untouched field shows no red border even if its content is invalid; handleTextChange() ends
// that grace with the first edit. The border goes on the editor in use, which is why
// activeEditor() is asked each time.
void AIInput::applyValidationState(bool valid) {
  auto& layer = *activeEditor().layer();
  if (isFirstTimeTyping_ || valid) {
    layer.setBorderColor(ui::Color::clear());
    layer.setBorderWidth(0);
    return;
  }
  layer.setBorderColor(ui::Color::systemRed());
  layer.setBorderWidth(1);
}

}  // namespace talvik
