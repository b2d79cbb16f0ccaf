/*
 * Asks its data source for a cell for each item, not just those on screen, and works out the
 * frames itself, reading only settings from a flow layout. Cells load on reloadData or on the
 * first layout pass that has a source; later passes only place them again. The map from index path
 * to cell serves placement and lookups. Cells taken out of it go to a pool per reuse identifier,
 * which dequeueReusableCell draws on when the source asks for a cell.
 */
#include "platform/ui/CollectionView.hpp"

#include <algorithm>

#include "platform/ui/ProgrammingError.hpp"

namespace ui {

CollectionView::CollectionView(Rect frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame), layout_(std::move(layout)) {}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
  layout_ = std::move(layout);
  invalidateLayout();
}

void CollectionView::setDataSource(CollectionViewDataSource* source, std::weak_ptr<void> lifetime) {
  dataSource_ = Weak<CollectionViewDataSource>(source, std::move(lifetime));
  // Layout loads cells just once, so when cells are already loaded a new source needs reloadData
  // to replace them.
  setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
  ScrollView::setDelegate(delegate);
  delegate_ = std::move(delegate);
}

void CollectionView::registerCell(CellFactory factory, const std::string& reuseIdentifier) {
  factories_[reuseIdentifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& reuseIdentifier,
                                                                        const IndexPath& indexPath) {
  (void)indexPath;
  // A pooled cell is preferred to a new one, and only a pooled cell gets prepareForReuse. With
  // neither a pooled cell nor a factory the answer is null.
  auto pooled = reusePool_.find(reuseIdentifier);
  if (pooled != reusePool_.end() && !pooled->second.empty()) {
    auto cell = pooled->second.back();
    pooled->second.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto factory = factories_.find(reuseIdentifier);
  if (factory == factories_.end()) return nullptr;
  auto cell = factory->second(reuseIdentifier);
  // enqueue picks the pool by this identifier; a cell without one is not pooled.
  if (cell) cell->reuseIdentifier_ = reuseIdentifier;
  return cell;
}

long CollectionView::numberOfSections() const {
  auto* source = dataSource();
  // A negative count from the source becomes zero. The source takes a mutable view, hence the
  // const_cast.
  return source ? std::max(0L, source->numberOfSections(const_cast<CollectionView&>(*this))) : 0;
}

long CollectionView::numberOfItems(long section) const {
  auto* source = dataSource();
  if (!source || section < 0 || section >= numberOfSections()) return 0;
  return std::max(0L, source->numberOfItems(const_cast<CollectionView&>(*this), section));
}

void CollectionView::enqueue(const std::shared_ptr<CollectionViewCell>& cell) {
  cell->removeFromSuperview();
  cell->setHighlighted(false);
  cell->setSelected(false);
  if (cell->reuseIdentifier()) reusePool_[*cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::reloadData() {
  ++reloadCount_;
  // The old cells must reach the pool before loadCells runs, so that the source can dequeue them
  // for the new items.
  auto cells = std::exchange(visible_, {});
  for (auto& entry : cells) enqueue(entry.second);
  selected_.clear();
  loadCells();
  invalidateLayout();
}

void CollectionView::loadCells() {
  loaded_ = true;
  auto* source = dataSource();
  if (!source) return;
  for (long section = 0; section < numberOfSections(); ++section)
    for (long item = 0; item < numberOfItems(section); ++item) {
      IndexPath path{section, item};
      auto cell = source->cellForItem(*this, path);
      if (!cell) {
        // If report returns, the item is skipped: it gets no map entry and takes no space in the
        // layout.
        ProgrammingError::report("the collection's data source gave no cell for index path " + path.description());
        continue;
      }
      addSubview(cell);
      visible_[path] = cell;
    }
}

// The delegate's size wins. Without it, a layout that is not a flow gives 50 by 50, and a zero
// estimate gives itemSize. Any other estimate lets the cell fit itself, starting from itemSize
// when the estimate is automaticSize.
Size CollectionView::sizeForItem(const IndexPath& indexPath, const CollectionViewCell* cell) const {
  if (auto watcher = delegate())
    if (auto size = watcher->sizeForItem(const_cast<CollectionView&>(*this), indexPath)) return *size;
  auto* flow = dynamic_cast<CollectionViewFlowLayout*>(layout_.get());
  if (!flow) return {50, 50};
  const Size estimate = flow->estimatedItemSize;
  if (estimate == Size{0, 0}) return flow->itemSize;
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

  // A vertical flow wraps when the next item would pass the right inset. With width 100, no
  // insets, item spacing 10 and items 40 wide, the second starts at 50 and ends at 90; the third
  // would end at 140, so it opens a new line at x 0.
  double x = inset.left, y = inset.top, lineExtent = 0, maxX = 0;
  for (auto& [path, cell] : visible_) {
    Size size = sizeForItem(path, cell.get());
    if (horizontal) {
      // A horizontal flow is one row without wrapping, and its items are set apart by the line
      // spacing. The test on x leaves out the gap before the first item.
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
  const bool empty = visible_.empty();
  // An empty collection gets no height, whatever the insets. A vertical flow is as wide as the
  // view.
  Size content = horizontal ? Size{empty ? 0 : maxX + inset.right, empty ? 0 : y + lineExtent + inset.bottom}
                            : Size{width, empty ? 0 : y + lineExtent + inset.bottom};
  setContentSize(content);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
  std::vector<std::shared_ptr<CollectionViewCell>> cells;
  for (const auto& entry : visible_) cells.push_back(entry.second);
  return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
  std::vector<IndexPath> paths;
  for (const auto& entry : visible_) paths.push_back(entry.first);
  return paths;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(const IndexPath& indexPath) const {
  auto found = visible_.find(indexPath);
  return found == visible_.end() ? nullptr : found->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
  for (const auto& [path, shown] : visible_)
    if (shown.get() == &cell) return path;
  return std::nullopt;
}

void CollectionView::selectItem(const IndexPath& indexPath, bool animated) {
  (void)animated;
  // A path is stored once however often it is selected, and also when it has no cell.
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
  invalidateLayout();
}

}  // namespace ui
