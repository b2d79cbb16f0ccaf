/*
 * Hosts one source card in a collection cell, pinned to the content's edges so that both share one
 * size.
 */
#include "Talvik/ui/cells/SourcesTagCollectionCell.hpp"

#include "Talvik/ui/kit/ViewExtensions.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"

namespace talvik {

SourcesTagCollectionCell::SourcesTagCollectionCell(ui::Rect frame) : ui::CollectionViewCell(frame) {
  const auto& content = contentView();
  content->addSubview(sourceView_);
  pinToEdges(*sourceView_, *content);
}

}  // namespace talvik
