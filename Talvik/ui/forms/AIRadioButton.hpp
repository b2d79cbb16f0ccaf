#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/ui/forms/OptionList.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// The single-choice control of a form: a column of options of which at most
// one shows as chosen. An option is its text.
class AIRadioButton : public ui::View {
public:
  struct Input {
    std::optional<std::string> selectedOption;
    std::vector<std::string> options;
  };

  explicit AIRadioButton(ui::Rect frame = {});
  std::string typeName() const override { return "AIRadioButton"; }

  void configure(const Input& input);
  void selectOption(const std::string& option);

  const std::optional<Input>& input() const { return input_; }
  const std::optional<std::string>& selectedOption() const { return selectedOption_; }
  const std::vector<std::shared_ptr<ui::View>>& optionViews() const { return options_.optionViews(); }

  // Told the tapped option, also when it was chosen already.
  std::function<void(const std::string&)> valueChangedCallback;

private:
  void optionViewTapped(const std::string& option);

  std::optional<Input> input_;
  std::optional<std::string> selectedOption_;
  OptionList options_;
};

}  // namespace talvik
