#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/ui/kit/ActionButton.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/PickerView.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// The modal wheel picker of the dropdown field: a card with a title, one
// column of rows and "Cancel" and "Select", centred over a dimmed layer on the
// top-most screen. It reports every row that settles under the wheel and the
// row chosen with "Select", and fades itself out.
class AISelector : public ui::View {
public:
  using ValueCallback = std::function<void(const std::string& text, int index)>;
  static constexpr const char* backgroundIdentifier = "ComponentBackgroundView";

  struct Input {
    std::string title;
    std::vector<std::string> values;
  };

  explicit AISelector(ui::Rect frame = {});
  ~AISelector() override;
  std::string typeName() const override { return "AISelector"; }

  // Makes, remembers and presents a new selector starting at row 0.
  static void show(const std::string& title, const std::vector<std::string>& values, ValueCallback saveCallback,
                   std::function<void()> cancelCallback, ValueCallback valueChangedCallback);
  // The selector shown last, until it is dismissed.
  static std::shared_ptr<AISelector> current();

  void configure(const Input& input);
  void present();
  void dismiss();
  void applyTheme();

  const std::vector<std::string>& values() const { return values_; }
  int selectedRow() const { return selectedRow_; }

  const std::shared_ptr<ui::Label> title;
  const std::shared_ptr<ui::PickerView> pickerView = ui::PickerView::make();
  const std::shared_ptr<ActionButton> cancelButton = ActionButton::make();
  const std::shared_ptr<ActionButton> saveButton = ActionButton::make();

  ValueCallback saveCallback;
  std::function<void()> cancelCallback;
  ValueCallback valueChangedCallback;

protected:
  void traitCollectionDidChange(const ui::TraitCollection& previous) override;

private:
  class Wheel;
  friend class Wheel;

  void setupView();
  void cancelTapped();
  void selectTapped();
  void wheelSettled(int row);

  std::shared_ptr<ui::View> contentView_ = ui::View::make();
  std::shared_ptr<Wheel> wheel_;
  int selectedRow_ = 0;
  std::vector<std::string> values_;
};

}  // namespace talvik
