#pragma once

#include <memory>
#include <string>

#include "Talvik/ui/cells/SourceView.hpp"
#include "platform/ui/lists/CollectionViewCell.hpp"

namespace talvik {

// A collection-view cell holding one answer-source card, pinned to its edges.
class SourcesTagCollectionCell : public ui::CollectionViewCell {
public:
  explicit SourcesTagCollectionCell(ui::Rect frame = {});
  std::string typeName() const override { return "SourcesTagCollectionCell"; }

  const std::shared_ptr<SourceView>& sourceView() const { return sourceView_; }

private:
  std::shared_ptr<SourceView> sourceView_ = SourceView::make();
};

}  // namespace talvik
