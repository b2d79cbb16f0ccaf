#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/model/settings/FormFieldDTO.hpp"
#include "platform/reactive/AnyCancellable.hpp"
#include "platform/reactive/CurrentValueSubject.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/text/TextField.hpp"
#include "platform/ui/text/TextInputTraits.hpp"
#include "platform/ui/text/TextView.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// The free-text control of a form: a single-line field or a growing
// multi-line editor, with a character counter and a red border while the
// form's Submit would refuse the content. It never refuses what is typed.
class AIInput : public ui::View {
public:
  enum class InputType { text, email, number };

  struct Input {
    std::optional<std::string> text;
    std::optional<std::string> placeholder;
    std::optional<ui::KeyboardType> keyboardType;
    std::optional<std::int64_t> minimum;
    std::optional<std::int64_t> maximum;
    std::optional<std::int64_t> characterLimit;
    std::optional<InputType> inputType;
    std::optional<bool> isMultiline;
    std::function<void(AIInput&)> inputContentSizeDidChange;
    // The form field whose rules the content follows; without one, an
    // optional field of the input's kind with the bounds above.
    std::optional<FormFieldDTO> field;
  };

  explicit AIInput(ui::Rect frame = {});
  ~AIInput() override;
  std::string typeName() const override { return "AIInput"; }

  void configure(const Input& input);

  // The active editor's text.
  std::string text() const;
  void setText(const std::optional<std::string>& text);

  const std::optional<Input>& input() const { return input_; }
  bool isMultiline() const { return isMultiline_; }
  bool isFirstTimeTyping() const { return isFirstTimeTyping_; }
  bool validate() const;

  const std::shared_ptr<ui::TextField> textfield = ui::TextField::make();
  const std::shared_ptr<ui::TextView> textView = ui::TextView::make();
  const std::shared_ptr<ui::Label> characterCountLabel = ui::Label::make();
  const platform::reactive::CurrentValueSubject<bool> isValidSubject{false};

  std::function<void(const std::string&)> textfieldChangedCallback;
  std::function<void()> textfieldShouldReturnCallback;

  // The raw values of the kinds, as records carry them.
  static std::optional<InputType> inputTypeFromRawValue(const std::string& raw);
  static std::string rawValue(InputType type);

private:
  class EditorDelegate;
  friend class EditorDelegate;

  const std::shared_ptr<ui::View>& contentView();
  void buildEditors();
  void setupView();
  void layoutInputView();
  void bindValidation();
  void updateCharacterCount();
  void handleTextChange(const std::string& text);
  void applyValidationState(bool valid);
  FormFieldDTO rules() const;
  ui::View& activeEditor() const;

  std::optional<Input> input_;
  bool isMultiline_ = false;
  bool isFirstTimeTyping_ = true;
  std::shared_ptr<ui::View> contentView_;
  std::shared_ptr<EditorDelegate> editorDelegate_;
  std::vector<platform::reactive::AnyCancellable> subscriptions_;
};

}  // namespace talvik
