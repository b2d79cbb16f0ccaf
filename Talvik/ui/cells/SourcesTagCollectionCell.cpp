#include "Talvik/ui/cells/SourcesTagCollectionCell.hpp"

#include "platform/ui/LayoutConstraint.hpp"

namespace talvik {

SourcesTagCollectionCell::SourcesTagCollectionCell(ui::Rect frame) : ui::CollectionViewCell(frame) {
  const auto& content = contentView();
  content->addSubview(sourceView_);
  ui::LayoutConstraint::activate({
      sourceView_->topAnchor().equalTo(content->topAnchor()),
      sourceView_->bottomAnchor().equalTo(content->bottomAnchor()),
      sourceView_->leadingAnchor().equalTo(content->leadingAnchor()),
      sourceView_->trailingAnchor().equalTo(content->trailingAnchor()),
  });
}

}  // namespace talvik
