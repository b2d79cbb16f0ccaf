/*
 * Stacks the rows of a data source between an optional header and footer, with cells only for rows
 * in the visible range, or for all rows when no range is set. cells_ keeps the shown cells by
 * index path and pools the rest. After the first load, a layout pass or closed update batch drops
 * cells whose rows are gone or out of range, requests missing ones and places everything. Reloads,
 * closed batches and applied changes each leave a record in updates_.
 */
#include "platform/ui/TableView.hpp"

#include <algorithm>

#include "platform/dispatch/Queue.hpp"
#include "platform/ui/ProgrammingError.hpp"
#include "platform/ui/RecentRecords.hpp"

namespace ui {

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setBackgroundColor(Color::white());
}

void TableView::setDataSource(const std::shared_ptr<TableViewDataSource>& source) {
  setDataSource(source.get(), source);
}

void TableView::setDataSource(TableViewDataSource* source, std::weak_ptr<void> lifetime) {
  dataSource_ = Weak<TableViewDataSource>(source, std::move(lifetime));
  // The next layout pass keeps shown cells whose paths still exist, so reloadData is needed to
  // have the new source supply them all.
  setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
  ScrollView::setDelegate(delegate);
  delegate_ = std::move(delegate);
}

void TableView::setRowHeight(double height) {
  rowHeight_ = height;
  setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
  // The old header must leave the hierarchy before its pointer is overwritten. Passing null just
  // removes it.
  if (headerView_) headerView_->removeFromSuperview();
  headerView_ = std::move(view);
  if (headerView_) addSubview(headerView_);
  setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
  if (footerView_) footerView_->removeFromSuperview();
  footerView_ = std::move(view);
  if (footerView_) addSubview(footerView_);
  setNeedsLayout();
}

void TableView::registerCell(CellFactory factory, const std::string& reuseIdentifier) {
  cells_.registerCell(std::move(factory), reuseIdentifier);
}

std::vector<std::string> TableView::registeredIdentifiers() const { return cells_.identifiers(); }

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier,
                                                              const IndexPath& indexPath) {
  (void)indexPath;
  return dequeueReusableCell(reuseIdentifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier) {
  return cells_.dequeue(reuseIdentifier);
}

long TableView::numberOfSections() const {
  auto* source = dataSource();
  return source ? std::max(0L, source->numberOfSections(const_cast<TableView&>(*this))) : 0;
}

long TableView::numberOfRows(long section) const {
  auto* source = dataSource();
  // A section out of range counts as empty, and the source is not asked about it.
  if (!source || section < 0 || section >= numberOfSections()) return 0;
  return std::max(0L, source->numberOfRows(const_cast<TableView&>(*this), section));
}

std::vector<IndexPath> TableView::allIndexPaths() const {
  std::vector<IndexPath> paths;
  long sections = numberOfSections();
  for (long section = 0; section < sections; ++section) {
    long rows = numberOfRows(section);
    // The order is by section, then by row; rectForRow and layoutRows rely on it to stack the
    // rows.
    for (long row = 0; row < rows; ++row) paths.push_back({section, row});
  }
  return paths;
}

bool TableView::isInVisibleRange(const IndexPath& indexPath) const {
  // Both ends belong to the range: from row 2 to row 4 of a section, rows 2, 3 and 4 are in.
  return !visibleRange_ || (visibleRange_->first <= indexPath && indexPath <= visibleRange_->last);
}

void TableView::reloadData() {
  // With the map emptied, loadVisibleCells requests a cell for each row in range, and the cells
  // pooled here are ready for reuse by then.
  auto cells = std::exchange(cells_.shown(), {});
  for (auto& [path, cell] : cells) enqueue(cell, path);
  loaded_ = true;
  loadVisibleCells();
  layoutRows();
  keepRecent(updates_, TableUpdate{});
}

void TableView::loadVisibleCells() {
  if (!dataSource()) return;
  for (const auto& path : allIndexPaths())
    if (isInVisibleRange(path) && !cells_.shown().contains(path)) requestCell(path);
}

void TableView::requestCell(const IndexPath& indexPath) {
  // The source is used unchecked, so a caller must first make sure there is one, as
  // loadVisibleCells does.
  auto cell = dataSource()->cellForRow(*this, indexPath);
  if (!cell) {
    ProgrammingError::report("the table's data source gave no cell for index path " + indexPath.description());
    return;
  }
  cell->tableView_ = this;
  addSubview(cell);
  // Entered before the delegate is told, so that willDisplay can already find the cell by its
  // path.
  cells_.shown()[indexPath] = cell;
  if (auto watcher = delegate()) watcher->willDisplay(*this, *cell, indexPath);
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell, const IndexPath& indexPath) {
  // The delegate hears first, while the cell still has its parent, its table and its selection.
  // The table pointer is then cleared so that a pooled cell does not refer to a table it has left.
  if (auto watcher = delegate()) watcher->didEndDisplaying(*this, *cell, indexPath);
  cell->removeFromSuperview();
  cell->tableView_ = nullptr;
  cell->setHighlighted(false, false);
  cell->setSelected(false, false);
  cells_.pool(cell);
}

void TableView::dropCellsOutsideRows() {
  auto& shown = cells_.shown();
  for (auto it = shown.begin(); it != shown.end();) {
    // Path and cell are copied because erasing the entry destroys both, and enqueue needs them
    // afterwards.
    const IndexPath path = it->first;
    bool exists = path.section < numberOfSections() && path.row < numberOfRows(path.section);
    if (exists && isInVisibleRange(path)) {
      ++it;
      continue;
    }
    auto cell = it->second;
    it = shown.erase(it);
    enqueue(cell, path);
  }
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const { return cells_.shownCells(); }

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const { return cells_.shownPaths(); }

std::shared_ptr<TableViewCell> TableView::cellForRow(const IndexPath& indexPath) const {
  return cells_.cellAt(indexPath);
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const { return cells_.pathOf(cell); }

// The first answer wins: the delegate's height, a fixed row height, the shown cell's fitting
// height, the estimate, then the default. A negative row height or estimate means not set, while
// zero is a real height.
double TableView::heightForRow(const IndexPath& indexPath) const {
  if (auto watcher = delegate())
    if (auto height = watcher->heightForRow(const_cast<TableView&>(*this), indexPath)) return *height;
  if (rowHeight_ >= 0) return rowHeight_;
  if (auto cell = cellForRow(indexPath)) return cell->fittingHeight(bounds().size.width);
  return estimatedRowHeight_ >= 0 ? estimatedRowHeight_ : TableViewCell::defaultHeight;
}

Rect TableView::rectForRow(const IndexPath& indexPath) const {
  // Adds up the heights of the rows before it: with a header of 50 and rows of 44, the third row
  // starts at 50 + 88 = 138. An unknown row gives the null rectangle.
  double y = headerView_ ? headerView_->frame().size.height : 0;
  for (const auto& path : allIndexPaths()) {
    double height = heightForRow(path);
    if (path == indexPath) return Rect::make(0, y, bounds().size.width, height);
    y += height;
  }
  return Rect::null();
}

void TableView::layoutRows() {
  const double width = bounds().size.width;
  double y = 0;
  if (headerView_) {
    headerView_->setFrame(Rect::make(0, 0, width, headerView_->frame().size.height));
    y = headerView_->frame().size.height;
  }
  for (const auto& path : allIndexPaths()) {
    double height = heightForRow(path);
    if (auto cell = cellForRow(path)) {
      cell->setFrame(Rect::make(0, y, width, height));
      cell->layoutIfNeeded();
    }
    // Rows without a cell still take their height, so the shown cells sit where they would in the
    // full table and the content size covers all rows.
    y += height;
  }
  if (footerView_) {
    footerView_->setFrame(Rect::make(0, y, width, footerView_->frame().size.height));
    y += footerView_->frame().size.height;
  }
  setContentSize(contentSizeOverride_.value_or(Size{width, y}));
}

void TableView::setContentSizeOverride(std::optional<Size> size) {
  contentSizeOverride_ = size;
  // A new override applies at once; clearing it shows only at the next layoutRows.
  if (size) setContentSize(*size);
}

void TableView::setVisibleRange(std::optional<VisibleRange> range) {
  visibleRange_ = range;
  // Before the first load the range is just stored, and that load will read it.
  if (!loaded_) return;
  dropCellsOutsideRows();
  loadVisibleCells();
  layoutRows();
}

void TableView::scrollToRow(const IndexPath& indexPath, TableViewScrollPosition position, bool animated) {
  Rect row = rectForRow(indexPath);
  if (row.isNull()) return;
  const double visibleHeight = bounds().size.height;
  // Positions other than middle and bottom align the row's top. For a row from 880 to 924 in a
  // view 400 high, the offsets are 880 for top, 702 for middle and 524 for bottom, before
  // clamping.
  double y = row.minY();
  if (position == TableViewScrollPosition::middle) y = row.midY() - visibleHeight / 2;
  if (position == TableViewScrollPosition::bottom) y = row.maxY() - visibleHeight;
  // The floor of 0 covers content shorter than the view; with a top inset of zero or more it also
  // keeps the upper limit from falling below the lower one, as std::clamp requires.
  const double maxY = std::max(0.0, contentSize().height - visibleHeight + contentInset().bottom);
  setContentOffset({contentOffset().x, std::clamp(y, -contentInset().top, maxY)}, animated);
}

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
  if (updateDepth_ > 0) --updateDepth_;
  ++endUpdatesCount_;
  // In nested batches only the outermost end updates the cells and leaves a record.
  if (updateDepth_ > 0) return;
  if (loaded_) {
    dropCellsOutsideRows();
    loadVisibleCells();
  }
  layoutRows();
  TableUpdate update;
  update.kind = TableUpdate::Kind::batch;
  update.animated = View::areAnimationsEnabled();
  keepRecent(updates_, std::move(update));
}

void TableView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
  beginUpdates();
  if (updates) updates();
  endUpdates();
  // Queued rather than called here, so the completion runs from the main queue and not inside this
  // call.
  if (completion)
    platform::dispatch::Queue::main()->async([completion = std::move(completion)] { completion(true); });
}

void TableView::applyChanges(TableUpdate update, const std::map<IndexPath, IndexPath>& survivingRows) {
  std::map<IndexPath, IndexPath> oldToNew;
  // Turned round because the shown cells are keyed by their old paths. If row 0 was deleted, new
  // row 0 comes from old row 1, so the entry becomes 1 to 0: the cell of old row 1 moves up, and
  // that of old row 0 finds no entry and is pooled.
  for (const auto& [newPath, oldPath] : survivingRows) oldToNew[oldPath] = newPath;
  // Starting from an empty map keeps a moved cell from overwriting one not yet visited. Kept cells
  // are not requested again, and the data source must already describe the new rows.
  auto previous = std::exchange(cells_.shown(), {});
  for (auto& [oldPath, cell] : previous) {
    auto moved = oldToNew.find(oldPath);
    if (moved != oldToNew.end() && isInVisibleRange(moved->second))
      cells_.shown()[moved->second] = cell;
    else
      enqueue(cell, oldPath);
  }
  loaded_ = true;
  loadVisibleCells();
  layoutRows();
  update.kind = TableUpdate::Kind::snapshot;
  keepRecent(updates_, std::move(update));
}

void TableView::selectRow(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position) {
  if (selected_) deselectRow(*selected_, animated);
  // Remembered even when the row has no cell at the moment; an empty path only clears the old
  // selection.
  selected_ = indexPath;
  if (!indexPath) return;
  if (auto cell = cellForRow(*indexPath)) cell->setSelected(true, animated);
  if (position != TableViewScrollPosition::none) scrollToRow(*indexPath, position, animated);
}

void TableView::deselectRow(const IndexPath& indexPath, bool animated) {
  if (auto cell = cellForRow(indexPath)) cell->setSelected(false, animated);
  // Must stay last: when selectRow calls, indexPath refers to the value inside selected_, which
  // this reset destroys.
  if (selected_ == indexPath) selected_.reset();
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  if (!loaded_ && dataSource()) {
    loaded_ = true;
    loadVisibleCells();
  } else if (loaded_) {
    dropCellsOutsideRows();
    loadVisibleCells();
  }
  layoutRows();
}

}  // namespace ui
