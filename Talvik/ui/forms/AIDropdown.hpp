#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// The select control of a form: a rounded box with the chosen text and a
// chevron; a tap opens the option picker titled with the field's label.
class AIDropdown : public ui::View {
public:
  struct Input {
    std::optional<int> selectedIndex;
    std::vector<std::string> values;
    std::string dataTitle;
  };

  explicit AIDropdown(ui::Rect frame = {});
  std::string typeName() const override { return "AIDropdown"; }

  // Also shows the value at selectedIndex, when there is one.
  void configure(const Input& input);
  void showSelector();
  void didSelectValue(const std::string& text, int index);
  void applyTheme();

  // The label of the dropdown and of the option picker's title.
  static std::shared_ptr<ui::Label> makeTextLabel();

  const std::shared_ptr<ui::Label> label_title = makeTextLabel();
  const std::shared_ptr<ui::ImageView> imageView = ui::ImageView::make();
  std::vector<std::string> values;
  std::string dataTitle;
  std::function<void(const std::string& text, int index)> valueChangedCallback;

protected:
  void traitCollectionDidChange(const ui::TraitCollection& previous) override;

private:
  void setupView();

  std::shared_ptr<ui::View> contentView_ = ui::View::make();
};

}  // namespace talvik
