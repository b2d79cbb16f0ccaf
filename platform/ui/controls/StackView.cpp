/*
 * Measures and places the arranged views in one pass along the axis. The setters and arrangement
 * changes only store state and mark layout as needed; frames are set later, in layoutSubviews.
 * Measuring and placing both start from visibleArranged and take their gaps from gapAfter, so
 * hidden views drop out of both along with their gaps. arranged_ fixes the order and shares
 * ownership, while customSpacing_ is keyed by view address.
 */
#include "platform/ui/controls/StackView.hpp"

#include <algorithm>

#include "platform/ui/app/Identical.hpp"

namespace ui {

namespace {
// Turns the "no intrinsic size" marker into 0 so that it cannot enter the length sums in
// layoutSubviews.
double metric(double value) { return value == noIntrinsicMetric ? 0 : value; }
}  // namespace

StackView::StackView(const std::vector<std::shared_ptr<View>>& arranged) {
  for (auto& view : arranged) addArrangedSubview(view);
}

void StackView::setAxis(LayoutAxis axis) {
  axis_ = axis;
  invalidateIntrinsicContentSize();
  setNeedsLayout();
}

void StackView::setSpacing(double spacing) {
  spacing_ = spacing;
  invalidateIntrinsicContentSize();
  setNeedsLayout();
}

void StackView::setAlignment(StackViewAlignment alignment) {
  alignment_ = alignment;
  // The intrinsic size does not read the alignment, so only layout has to run again.
  setNeedsLayout();
}

void StackView::setDistribution(StackViewDistribution distribution) {
  distribution_ = distribution;
  setNeedsLayout();
}

void StackView::setLayoutMarginsRelativeArrangement(bool relative) {
  marginsRelative_ = relative;
  invalidateIntrinsicContentSize();
  setNeedsLayout();
}

void StackView::addArrangedSubview(const std::shared_ptr<View>& view) { insertArrangedSubview(view, arranged_.size()); }

void StackView::insertArrangedSubview(const std::shared_ptr<View>& view, std::size_t index) {
  if (!view || view.get() == this) return;
  // Erasing first turns a repeated insert into a move and keeps each view in the list once. The
  // index therefore counts positions after the removal, and min caps it: adding A again to [A, B,
  // C] passes 3, which becomes 2 and gives [B, C, A].
  std::erase(arranged_, view);
  arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(std::min(index, arranged_.size())), view);
  if (view->superviewPointer() != this) addSubview(view);
  invalidateIntrinsicContentSize();
  setNeedsLayout();
}

void StackView::removeArrangedSubview(const View& view) {
  // A view that is not arranged ends the call here, so willRemoveSubview can pass on any subview.
  if (!takeIdentical(arranged_, view)) return;
  // The key is a bare address, so an entry left behind could later apply to another view allocated
  // at the same place.
  customSpacing_.erase(&view);
  invalidateIntrinsicContentSize();
  setNeedsLayout();
}

void StackView::willRemoveSubview(View& subview) {
  // A view that leaves the stack's subviews leaves the arrangement too.
  removeArrangedSubview(subview);
}

void StackView::setCustomSpacing(double spacing, const View& after) {
  customSpacing_[&after] = spacing;
  invalidateIntrinsicContentSize();
  setNeedsLayout();
}

double StackView::customSpacing(const View& after) const {
  auto found = customSpacing_.find(&after);
  return found == customSpacing_.end() ? -1 : found->second;
}

double StackView::gapAfter(const View& view) const {
  double custom = customSpacing(view);
  // A negative custom spacing falls back to the common one, which is why -1 can stand for "none
  // set"; a custom 0 is honoured.
  return custom >= 0 ? custom : spacing_;
}

std::vector<const View*> StackView::visibleArranged() const {
  std::vector<const View*> visible;
  for (auto& view : arranged_)
    if (!view->isHidden()) visible.push_back(view.get());
  return visible;
}

Size StackView::intrinsicContentSize() const {
  auto visible = visibleArranged();
  double length = 0;
  double breadth = 0;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    Size size = visible[i]->systemLayoutSizeFitting({0, 0});
    length += along(size);
    breadth = std::max(breadth, across(size));
    if (i + 1 < visible.size()) length += gapAfter(*visible[i]);
  }
  // Equal shares must fit the longest view. With lengths 10 and 30 and spacing 5, length is 45;
  // taking off both lengths leaves gaps of 5, and the result is 30 * 2 + 5 = 65.
  if (distribution_ == StackViewDistribution::fillEqually && !visible.empty()) {
    double largest = 0;
    for (auto* view : visible) largest = std::max(largest, along(view->systemLayoutSizeFitting({0, 0})));
    double gaps = length;
    for (auto* view : visible) gaps -= along(view->systemLayoutSizeFitting({0, 0}));
    length = largest * static_cast<double>(visible.size()) + gaps;
  }
  EdgeInsets margins = marginsRelative_ ? layoutMargins() : EdgeInsets{};
  if (axis_ == LayoutAxis::horizontal)
    return {length + margins.left + margins.right, breadth + margins.top + margins.bottom};
  return {breadth + margins.left + margins.right, length + margins.top + margins.bottom};
}

// The proposed size and the priorities are ignored, so a nested stack always reports its intrinsic
// size.
Size StackView::systemLayoutSizeFitting(Size, float, float) const { return intrinsicContentSize(); }

void StackView::layoutSubviews() {
  auto visible = visibleArranged();
  if (visible.empty()) return;
  EdgeInsets margins = marginsRelative_ ? layoutMargins() : EdgeInsets{};
  Rect area = bounds();
  area.origin.x += margins.left;
  area.origin.y += margins.top;
  // Margins larger than the bounds give an empty area, not a negative one.
  area.size.width = std::max(0.0, area.size.width - margins.left - margins.right);
  area.size.height = std::max(0.0, area.size.height - margins.top - margins.bottom);
  double available = along(area.size);
  double breadth = across(area.size);
  double gaps = 0;
  for (std::size_t i = 0; i + 1 < visible.size(); ++i) gaps += gapAfter(*visible[i]);

  std::vector<double> lengths;
  for (auto* view : visible) lengths.push_back(metric(along(view->systemLayoutSizeFitting({0, 0}))));
  if (distribution_ == StackViewDistribution::fillEqually) {
    // For 100 points, two views and a gap of 5, each view gets 47.5.
    double share = std::max(0.0, (available - gaps) / static_cast<double>(visible.size()));
    std::fill(lengths.begin(), lengths.end(), share);
  } else {
    double used = gaps;
    for (double length : lengths) used += length;
    // The last view absorbs the difference either way. Lengths 10 and 30 with a gap of 5 in 100
    // points use 45, so the last becomes 85. When space is short it shrinks, down to 0 at the
    // least; the views before it keep their lengths.
    lengths.back() = std::max(0.0, lengths.back() + available - used);
  }

  double position = 0;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    // The views are held as non-const in arranged_; only visibleArranged adds the const, so
    // casting it away is valid.
    auto* view = const_cast<View*>(visible[i]);
    double own = metric(across(view->systemLayoutSizeFitting({0, 0})));
    double size = alignment_ == StackViewAlignment::fill ? breadth : std::min(own, breadth);
    // With a breadth of 50 and a view of 20, center gives an offset of 15 and trailing 30. The
    // remaining alignments, both baseline ones included, start at 0.
    double offset = alignment_ == StackViewAlignment::center     ? (breadth - size) / 2
                    : alignment_ == StackViewAlignment::trailing ? breadth - size
                                                                 : 0;
    if (axis_ == LayoutAxis::horizontal)
      view->setFrame(Rect::make(area.origin.x + position, area.origin.y + offset, lengths[i], size));
    else
      view->setFrame(Rect::make(area.origin.x + offset, area.origin.y + position, size, lengths[i]));
    position += lengths[i];
    if (i + 1 < visible.size()) position += gapAfter(*view);
  }
}

}  // namespace ui
