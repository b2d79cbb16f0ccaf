#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Talvik/ui/forms/OptionList.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// The multiple-choice control of a form: a column of options, any number of
// which can be ticked. An option is its text.
class AICheckBox : public ui::View {
public:
  struct Input {
    std::optional<std::vector<std::string>> selectedOptions;
    std::vector<std::string> options;
  };

  explicit AICheckBox(ui::Rect frame = {});
  std::string typeName() const override { return "AICheckBox"; }

  void configure(const Input& input);

  const std::optional<Input>& input() const { return input_; }
  const std::set<std::string>& selectedOptions() const { return selectedOptions_; }
  const std::vector<std::shared_ptr<ui::View>>& optionViews() const { return options_.optionViews(); }
  // The ticked options in the order they are listed, then any ticked one the
  // list does not hold.
  std::vector<std::string> orderedSelection() const;

  // Told the whole ticked set (as orderedSelection()) after each tap.
  std::function<void(const std::vector<std::string>&)> valueChangedCallback;

private:
  void optionViewTapped(const std::string& option);
  void updateOptionImages();

  std::optional<Input> input_;
  std::set<std::string> selectedOptions_;
  OptionList options_;
};

}  // namespace talvik
