/*
 * Fills a collection with cells and lays them out. reloadData, or the first layout pass that has a
 * data source, asks the source for a cell for each item and files it under its index path in
 * cells_.shown(). invalidateLayout then walks that map in order, sets the frames and announces the
 * content size. Selection is kept apart, as index paths, and passed on to cells where they exist.
 */
#include "platform/ui/lists/CollectionView.hpp"

#include <algorithm>

#include "platform/ui/app/ProgrammingError.hpp"

namespace ui {

CollectionView::CollectionView(Rect frame, std::shared_ptr<CollectionViewLayout> layout)
    : CellListView(frame), layout_(std::move(layout)) {}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
  // The cells stay as they are and are only placed again.
  layout_ = std::move(layout);
  invalidateLayout();
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& reuseIdentifier,
                                                                        const IndexPath& indexPath) {
  (void)indexPath;
  return cells_.dequeue(reuseIdentifier);
}

long CollectionView::numberOfItems(long section) const {
  return countIn(section, &CollectionViewDataSource::numberOfItems);
}

void CollectionView::enqueue(const std::shared_ptr<CollectionViewCell>& cell) {
  // The cell is detached and its highlight and selection are cleared before pooling, so the next
  // item to get it does not inherit them.
  cell->removeFromSuperview();
  cell->setHighlighted(false);
  cell->setSelected(false);
  cells_.pool(cell);
}

void CollectionView::reloadData() {
  ++reloadCount_;
  // The old cells go into the pool before loadCells runs, so the data source can dequeue them for
  // the new items. Exchanging the map empties it first.
  auto cells = std::exchange(cells_.shown(), {});
  for (auto& entry : cells) enqueue(entry.second);
  selected_.clear();
  loadCells();
  invalidateLayout();
}

void CollectionView::loadCells() {
  // Set before the data source is called, so a layout pass during loading does not start a second
  // load.
  loaded_ = true;
  auto* source = dataSource();
  if (!source) return;
  for (long section = 0; section < numberOfSections(); ++section)
    for (long item = 0; item < numberOfItems(section); ++item) {
      IndexPath path{section, item};
      auto cell = source->cellForItem(*this, path);
      if (!cell) {
        ProgrammingError::report("the collection's data source gave no cell for index path " + path.description());
        // The item is left out of the map, so the items after it close up the space.
        continue;
      }
      addSubview(cell);
      cells_.shown()[path] = cell;
    }
}

Size CollectionView::sizeForItem(const IndexPath& indexPath, const CollectionViewCell* cell) const {
  // The delegate's size wins. Without one, a layout that is not a flow layout gives 50 by 50, a
  // zero estimate gives itemSize, and any other estimate lets the cell size itself.
  if (auto watcher = delegate())
    if (auto size = watcher->sizeForItem(list(), indexPath)) return *size;
  auto* flow = dynamic_cast<CollectionViewFlowLayout*>(layout_.get());
  if (!flow) return {50, 50};
  const Size estimate = flow->estimatedItemSize;
  if (estimate == Size{0, 0}) return flow->itemSize;
  // automaticSize is a marker of -1 by -1, not a usable size, so measuring starts from itemSize.
  const Size start = estimate == CollectionViewLayout::automaticSize ? flow->itemSize : estimate;
  return cell ? cell->fittingSize(start) : start;
}

void CollectionView::invalidateLayout() {
  auto* flow = dynamic_cast<CollectionViewFlowLayout*>(layout_.get());
  const EdgeInsets inset = flow ? flow->sectionInset : EdgeInsets{};
  const bool horizontal = flow && flow->scrollDirection == ScrollDirection::horizontal;
  const double lineSpacing = flow ? flow->minimumLineSpacing : 0;
  const double itemSpacing = flow ? flow->minimumInteritemSpacing : 0;
  const double width = bounds().size.width;

  double x = inset.left, y = inset.top, lineExtent = 0, maxX = 0;
  for (auto& [path, cell] : cells_.shown()) {
    Size size = sizeForItem(path, cell.get());
    if (horizontal) {
      // When scrolling horizontally each item is a line of its own, so line spacing separates
      // them.
      if (x > inset.left) x += lineSpacing;
    } else if (x > inset.left && x + itemSpacing + size.width > width - inset.right) {
      x = inset.left;
      y += lineExtent + lineSpacing;
      lineExtent = 0;
    } else if (x > inset.left) {
      x += itemSpacing;
    }
    cell->setFrame(Rect::make(x, y, size.width, size.height));
    cell->layoutIfNeeded();
    x += size.width;
    maxX = std::max(maxX, x);
    lineExtent = std::max(lineExtent, size.height);
  }
  const bool empty = cells_.shown().empty();
  Size content = horizontal ? Size{empty ? 0 : maxX + inset.right, empty ? 0 : y + lineExtent + inset.bottom}
                            : Size{width, empty ? 0 : y + lineExtent + inset.bottom};
  setContentSize(content);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const { return cells_.shownCells(); }

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const { return cells_.shownPaths(); }

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(const IndexPath& indexPath) const {
  return cells_.cellAt(indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
  return cells_.pathOf(cell);
}

void CollectionView::selectItem(const IndexPath& indexPath, bool animated) {
  (void)animated;
  // Selecting twice records the path once. The path is kept even when no cell is shown for it.
  if (std::find(selected_.begin(), selected_.end(), indexPath) == selected_.end()) selected_.push_back(indexPath);
  if (auto cell = cellForItem(indexPath)) cell->setSelected(true);
}

void CollectionView::deselectItem(const IndexPath& indexPath, bool animated) {
  (void)animated;
  std::erase(selected_, indexPath);
  if (auto cell = cellForItem(indexPath)) cell->setSelected(false);
}

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (!loaded_ && dataSource()) loadCells();
  // Rows wrap at the width of the bounds, so each layout pass places the cells again.
  invalidateLayout();
}

}  // namespace ui
