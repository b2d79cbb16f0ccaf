#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/ui/kit/FlowLayoutView.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

struct ButtonsSelectionData {
  std::string title;
  std::vector<std::string> buttonTitles;

  friend bool operator==(const ButtonsSelectionData&, const ButtonsSelectionData&) = default;
};

// The predefined answers the user chose: their positions on the page and
// their texts, in the order chosen.
struct ButtonSelection {
  std::vector<int> indices;
  std::vector<std::string> titles;

  friend bool operator==(const ButtonSelection&, const ButtonSelection&) = default;
};

// The predefined-answers page of the feedback overlay: a heading over a
// scrolling, wrapping set of toggle buttons. Every change of the choice is
// reported as the chosen indices, in the order chosen.
class ButtonsSelectionView : public ui::View {
public:
  ButtonsSelectionView();
  std::string typeName() const override { return "ButtonsSelectionView"; }

  // Replaces the buttons. The earlier choice went with the earlier buttons,
  // so it is emptied too (without a report).
  void configure(const std::string& title, const std::vector<std::string>& buttonTitles);
  void buttonTapped(ui::Control& sender);

  const std::optional<ButtonsSelectionData>& data() const { return data_; }
  // Text of the button at `index`, when there is one.
  std::optional<std::string> titleAt(int index) const;
  const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
  std::vector<int> selectedIndices() const;

  // No limit when absent.
  std::optional<std::size_t> maxSelection;
  std::function<void(const std::vector<int>&)> onSelection;

  const std::shared_ptr<ui::Label> titleLabel;
  const std::shared_ptr<ui::ScrollView> scrollView = ui::ScrollView::make();
  const std::shared_ptr<FlowLayoutView> flowLayoutView = std::make_shared<FlowLayoutView>();

private:
  std::shared_ptr<ui::Button> makeButton(const std::string& title, int index);

  std::optional<ButtonsSelectionData> data_;
  std::vector<std::shared_ptr<ui::Button>> buttons_;
  std::vector<std::shared_ptr<ui::Button>> selectedButtons_;
};

}  // namespace talvik
