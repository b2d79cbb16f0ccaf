#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/lists/CellListView.hpp"
#include "platform/ui/lists/CollectionViewCell.hpp"
#include "platform/ui/lists/CollectionViewFlowLayout.hpp"
#include "platform/ui/lists/IndexPath.hpp"

namespace ui {

class CollectionView;

class CollectionViewDataSource {
public:
  virtual ~CollectionViewDataSource() = default;
  virtual long numberOfSections(CollectionView&) { return 1; }
  virtual long numberOfItems(CollectionView&, long section) = 0;
  virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, const IndexPath&) = 0;
};

class CollectionViewDelegate : public ScrollViewDelegate {
public:
  virtual bool shouldSelectItem(CollectionView&, const IndexPath&) { return true; }
  virtual void didSelectItem(CollectionView&, const IndexPath&) {}
  // Nothing: the flow layout's rule.
  virtual std::optional<Size> sizeForItem(CollectionView&, const IndexPath&) { return std::nullopt; }
};

// Items in sections, placed by a flow layout. All items are visible (they
// get cells) when data is reloaded; the content size follows the layout and
// is announced through setContentSize(), which subclasses may override.
class CollectionView
    : public CellListView<CollectionView, CollectionViewCell, CollectionViewDataSource, CollectionViewDelegate> {
public:
  CollectionView(Rect frame, std::shared_ptr<CollectionViewLayout> layout);
  static std::shared_ptr<CollectionView> make(Rect frame, std::shared_ptr<CollectionViewLayout> layout) {
    return std::make_shared<CollectionView>(frame, std::move(layout));
  }
  std::string typeName() const override { return "CollectionView"; }

  const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

  template <class Cell>
  void registerClass(const std::string& reuseIdentifier) {
    registerCell([](const std::string&) -> std::shared_ptr<CollectionViewCell> { return std::make_shared<Cell>(); },
                 reuseIdentifier);
  }
  // A pooled cell after its prepareForReuse, a new one, or none for an unknown identifier.
  std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier,
                                                          const IndexPath& indexPath);

  long numberOfItems(long section) const;
  virtual void reloadData();
  std::size_t reloadCount() const { return reloadCount_; }
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  std::shared_ptr<CollectionViewCell> cellForItem(const IndexPath& indexPath) const;
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;

  const std::vector<IndexPath>& indexPathsForSelectedItems() const { return selected_; }
  void selectItem(const IndexPath& indexPath, bool animated);
  void deselectItem(const IndexPath& indexPath, bool animated);

  // Places the cells again and announces the content size.
  void invalidateLayout();

protected:
  void layoutSubviews() override;

private:
  void loadCells();
  Size sizeForItem(const IndexPath& indexPath, const CollectionViewCell* cell) const;
  void enqueue(const std::shared_ptr<CollectionViewCell>& cell);

  std::shared_ptr<CollectionViewLayout> layout_;
  std::vector<IndexPath> selected_;
  bool loaded_ = false;
  std::size_t reloadCount_ = 0;
};

}  // namespace ui
