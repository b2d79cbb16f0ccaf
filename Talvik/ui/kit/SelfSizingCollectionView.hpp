#pragma once

#include <memory>

#include "platform/ui/lists/CollectionView.hpp"

namespace talvik {

// A collection view whose intrinsic size follows its content: the content
// width, and the tallest visible cell's height but at least minimumHeight, so
// that a table cell holding it grows to fit.
class SelfSizingCollectionView : public ui::CollectionView {
public:
  static constexpr double minimumHeight = 130;

  SelfSizingCollectionView(ui::Rect frame, std::shared_ptr<ui::CollectionViewLayout> layout)
      : ui::CollectionView(frame, std::move(layout)) {}
  std::string typeName() const override { return "SelfSizingCollectionView"; }

  void setContentSize(ui::Size size) override;
  void reloadData() override;
  ui::Size intrinsicContentSize() const override;
};

}  // namespace talvik
