#pragma once

#include <memory>

#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// What both flow layouts share: the gaps between items and between rows.
class FlowLayoutBase : public ui::View {
public:
  static constexpr double itemSpacing = 8;
  static constexpr double lineSpacing = 8;

  using ui::View::View;
};

// Places its subviews left to right at their intrinsic sizes and wraps them
// into left-aligned rows; keeps a height constraint equal to the height the
// rows need.
class FlowLayoutView : public FlowLayoutBase {
public:
  explicit FlowLayoutView(ui::Rect frame = {}) : FlowLayoutBase(frame) {}
  std::string typeName() const override { return "FlowLayoutView"; }

  // The bounds width (the screen's width less 32 before there is one) and the
  // height of the rows; lays the subviews out on the way.
  ui::Size intrinsicContentSize() const override;
  const std::shared_ptr<ui::LayoutConstraint>& heightConstraint() const { return heightConstraint_; }

protected:
  void layoutSubviews() override;

private:
  // Sets the subviews' frames for `width`; answers the bottom of the last row.
  double placeSubviews(double width) const;

  std::shared_ptr<ui::LayoutConstraint> heightConstraint_;
};

// Wraps its subviews into rows like FlowLayoutView, centring every row; sizes
// come from the subviews' compressed fitting sizes.
class CenteredFlowLayoutView : public FlowLayoutBase {
public:
  explicit CenteredFlowLayoutView(ui::Rect frame = {}) : FlowLayoutBase(frame) {}
  std::string typeName() const override { return "CenteredFlowLayoutView"; }

  // No intrinsic width; the height reaches the bottom of the last subview.
  ui::Size intrinsicContentSize() const override;

protected:
  void layoutSubviews() override;
};

}  // namespace talvik
