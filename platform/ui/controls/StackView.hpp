#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/app/View.hpp"

namespace ui {

enum class StackViewAlignment {
  fill,
  leading,
  top = leading,
  firstBaseline,
  center,
  trailing,
  bottom = trailing,
  lastBaseline
};
enum class StackViewDistribution { fill, fillEqually, fillProportionally, equalSpacing, equalCentering };

// Lines up its arranged subviews along an axis. Hidden arranged views take no
// space. Layout places them by their intrinsic sizes (fill: the last visible
// view takes what is left; fillEqually: equal shares); the stack's intrinsic
// size is the sum along the axis and the largest across it.
class StackView : public View {
public:
  explicit StackView(Rect frame = {}) : View(frame) {}
  explicit StackView(const std::vector<std::shared_ptr<View>>& arranged);
  static std::shared_ptr<StackView> make(const std::vector<std::shared_ptr<View>>& arranged = {}) {
    return std::make_shared<StackView>(arranged);
  }
  std::string typeName() const override { return "StackView"; }

  LayoutAxis axis() const { return axis_; }
  void setAxis(LayoutAxis axis);
  double spacing() const { return spacing_; }
  void setSpacing(double spacing);
  StackViewAlignment alignment() const { return alignment_; }
  void setAlignment(StackViewAlignment alignment);
  StackViewDistribution distribution() const { return distribution_; }
  void setDistribution(StackViewDistribution distribution);
  bool isLayoutMarginsRelativeArrangement() const { return marginsRelative_; }
  void setLayoutMarginsRelativeArrangement(bool relative);

  const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
  // Also adds the view as a subview.
  void addArrangedSubview(const std::shared_ptr<View>& view);
  void insertArrangedSubview(const std::shared_ptr<View>& view, std::size_t index);
  // Leaves the view a subview.
  void removeArrangedSubview(const View& view);

  // Spacing after `view`, in place of `spacing`; customSpacing answers -1 when none is set.
  void setCustomSpacing(double spacing, const View& after);
  double customSpacing(const View& after) const;

  Size intrinsicContentSize() const override;
  Size systemLayoutSizeFitting(Size target, float horizontalPriority, float verticalPriority) const override;

protected:
  void layoutSubviews() override;
  void willRemoveSubview(View& subview) override;

private:
  std::vector<const View*> visibleArranged() const;
  double gapAfter(const View& view) const;
  double along(Size size) const { return axis_ == LayoutAxis::horizontal ? size.width : size.height; }
  double across(Size size) const { return axis_ == LayoutAxis::horizontal ? size.height : size.width; }

  LayoutAxis axis_ = LayoutAxis::horizontal;
  double spacing_ = 0;
  StackViewAlignment alignment_ = StackViewAlignment::fill;
  StackViewDistribution distribution_ = StackViewDistribution::fill;
  bool marginsRelative_ = false;
  std::vector<std::shared_ptr<View>> arranged_;
  std::map<const View*, double> customSpacing_;
};

}  // namespace ui
