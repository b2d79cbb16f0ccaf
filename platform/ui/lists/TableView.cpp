/*
 * Keeps a table's visible rows backed by cells, stacks those cells vertically and sizes the
 * scrollable content to fit. Changes follow one path: cells that no longer belong are pooled, rows
 * lacking a cell are requested from the data source, then a walk over the rows places them. The
 * map of shown cells and the cache of heights for rows without cells are the shared state, and
 * both are keyed by position, so they must be shifted or emptied before the next walk. Row changes
 * are translated from old to new positions by a helper that deletes first and inserts second.
 */
#include "platform/ui/lists/TableView.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/dispatch/Queue.hpp"
#include "platform/ui/app/ProgrammingError.hpp"
#include "platform/ui/app/RecentRecords.hpp"

namespace ui {

TableView::TableView(Rect frame, TableViewStyle style) : CellListView(frame), style_(style) {
  setBackgroundColor(Color::white());
}

// A negative height, such as automaticDimension, hands sizing back to the cell or the estimate.
// Cached heights were worked out under the old value, so they go before the next layout.
void TableView::setRowHeight(double height) {
  rowHeight_ = height;
  forgetRowHeights();
  setNeedsLayout();
}

// The estimate counts just for rows without a cell, and there only when neither the delegate nor
// rowHeight_ gives a height.
void TableView::setEstimatedRowHeight(double height) {
  estimatedRowHeight_ = height;
  forgetRowHeights();
}

// Null removes the current header. The view's own frame height is kept at layout and pushes the
// rows down, hence the new layout pass.
void TableView::setTableHeaderView(std::shared_ptr<View> view) {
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

std::vector<std::string> TableView::registeredIdentifiers() const { return cells_.identifiers(); }

// The path plays no part in the choice: both overloads draw on the same pool by identifier.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier,
                                                              const IndexPath& indexPath) {
  (void)indexPath;
  return dequeueReusableCell(reuseIdentifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier) {
  return cells_.dequeue(reuseIdentifier);
}

long TableView::numberOfRows(long section) const { return countIn(section, &TableViewDataSource::numberOfRows); }

// Paths compare by section first, then row. With a range from [0, 3] to [1, 2], [0, 9] is inside
// and [1, 3] is outside. No range means every path passes.
bool TableView::isInVisibleRange(const IndexPath& indexPath) const {
  return !visibleRange_ || (visibleRange_->first <= indexPath && indexPath <= visibleRange_->last);
}

void TableView::reloadData() {
  // Emptying the map first makes loadVisibleCells see each visible row as missing. Pooling the old
  // cells before loading lets the data source dequeue them again for the new rows.
  auto cells = std::exchange(cells_.shown(), {});
  for (auto& [path, cell] : cells) enqueue(cell, path);
  forgetRowHeights();
  loaded_ = true;
  loadVisibleCells();
  layoutRows();
  keepRecent(updates_, TableUpdate{});
}

// Asks for cells only where none is shown, so repeated calls leave existing cells alone. It
// doesn't remove anything; callers drop or remap stale cells beforehand.
void TableView::loadVisibleCells() {
  if (!dataSource()) return;
  const long sections = numberOfSections();
  const long firstSection = visibleRange_ ? std::max(0L, visibleRange_->first.section) : 0;
  const long lastSection = visibleRange_ ? std::min(sections - 1, visibleRange_->last.section) : sections - 1;
  // The row limits apply just in the range's end sections. For a range from [0, 3] to [2, 1],
  // section 0 starts at row 3, section 1 is loaded whole and section 2 stops at row 1, each cut to
  // the rows that exist.
  for (long section = firstSection; section <= lastSection; ++section) {
    const long rows = numberOfRows(section);
    long first = 0;
    long last = rows - 1;
    if (visibleRange_ && section == visibleRange_->first.section) first = std::max(0L, visibleRange_->first.row);
    if (visibleRange_ && section == visibleRange_->last.section) last = std::min(last, visibleRange_->last.row);
    for (long row = first; row <= last; ++row)
      if (!cells_.shown().contains({section, row})) requestCell({section, row});
  }
}

void TableView::requestCell(const IndexPath& indexPath) {
  auto cell = dataSource()->cellForRow(*this, indexPath);
  // A row left without a cell still takes up space, since the walk then uses its cell-less height.
  if (!cell) {
    ProgrammingError::report("the table's data source gave no cell for index path " + indexPath.description());
    return;
  }
  // The cell is attached and entered in the map before willDisplay, so a delegate that looks it up
  // by path or asks for its table finds it.
  cell->tableView_ = this;
  addSubview(cell);
  cells_.shown()[indexPath] = cell;
  if (auto watcher = delegate()) watcher->willDisplay(*this, *cell, indexPath);
}

// Callers have already taken the cell out of the shown map. The delegate hears first, while the
// cell is still a subview and knows its table; highlight and selection are then cleared so they
// don't carry over to the next row that uses the cell.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell, const IndexPath& indexPath) {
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
    // The path and the cell are copied because erase destroys the map entry, and enqueue needs
    // both afterwards.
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

// The delegate's height wins, then a non-negative rowHeight_, then the cell's fitting height at
// the table's width.
double TableView::heightForRow(const IndexPath& indexPath, const TableViewCell* cell) const {
  if (!cell) return heightWithoutCell(indexPath);
  if (auto watcher = delegate())
    if (auto height = watcher->heightForRow(list(), indexPath)) return *height;
  if (rowHeight_ >= 0) return rowHeight_;
  return cell->fittingHeight(bounds().size.width);
}

// The path must lie inside the cache, which forEachRow sizes before it asks for a height. The
// delegate is asked once per row until the entry is reset to NaN.
double TableView::heightWithoutCell(const IndexPath& indexPath) const {
  double& cached = heightCache_[static_cast<std::size_t>(indexPath.section)][static_cast<std::size_t>(indexPath.row)];
  if (!std::isnan(cached)) return cached;
  cached = [&] {
    if (auto watcher = delegate())
      if (auto height = watcher->heightForRow(list(), indexPath)) return *height;
    if (rowHeight_ >= 0) return rowHeight_;
    // With both heights at -1 the default cell height is used; with an estimate of 60, the row
    // counts as 60 until it has a cell.
    return estimatedRowHeight_ >= 0 ? estimatedRowHeight_ : TableViewCell::defaultHeight;
  }();
  return cached;
}

void TableView::forEachRow(const std::function<bool(const IndexPath&, double, TableViewCell*)>& visit) const {
  constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
  // Heights may depend on the width, so a resized table starts with an empty cache.
  if (heightCacheWidth_ != bounds().size.width) forgetRowHeights();
  heightCacheWidth_ = bounds().size.width;
  const long sections = numberOfSections();
  // Resizing keeps the heights of sections that remain, and added sections start empty and are
  // filled with NaN below.
  heightCache_.resize(static_cast<std::size_t>(std::max(0L, sections)));
  const auto& shown = cells_.shown();
  // Rows and shown cells are walked side by side, which needs the cells to iterate in path order.
  // The iterator only moves forward, so finding each row's cell takes no lookup.
  auto cell = shown.begin();
  for (long section = 0; section < sections; ++section) {
    const auto rows = static_cast<std::size_t>(numberOfRows(section));
    auto& heights = heightCache_[static_cast<std::size_t>(section)];
    // Counts changed behind the table's back: nothing cached can be trusted.
    if (heights.size() != rows) heights.assign(rows, unknown);
    for (long row = 0; row < static_cast<long>(rows); ++row) {
      const IndexPath path{section, row};
      while (cell != shown.end() && cell->first < path) ++cell;
      TableViewCell* rowCell = cell != shown.end() && cell->first == path ? cell->second.get() : nullptr;
      // Stopping early leaves the later rows unmeasured, which spares a search for a row near the
      // top.
      if (!visit(path, heightForRow(path, rowCell), rowCell)) return;
    }
  }
}

// Adds up heights until the row is reached: under a header of 50 with rows of 44, row [0, 2]
// starts at 50 + 88 = 138. A path that isn't in the table gives the null rectangle.
Rect TableView::rectForRow(const IndexPath& indexPath) const {
  double y = headerView_ ? headerView_->frame().size.height : 0;
  Rect found = Rect::null();
  forEachRow([&](const IndexPath& path, double height, TableViewCell*) {
    if (path == indexPath) {
      found = Rect::make(0, y, bounds().size.width, height);
      return false;
    }
    y += height;
    return true;
  });
  return found;
}

void TableView::layoutRows() {
  const double width = bounds().size.width;
  double y = 0;
  if (headerView_) {
    headerView_->setFrame(Rect::make(0, 0, width, headerView_->frame().size.height));
    y = headerView_->frame().size.height;
  }
  // Rows without a cell still move y on, so cells below them and the content size account for the
  // whole table, not just the visible part.
  forEachRow([&](const IndexPath&, double height, TableViewCell* cell) {
    if (cell) {
      cell->setFrame(Rect::make(0, y, width, height));
      cell->layoutIfNeeded();
    }
    y += height;
    return true;
  });
  if (footerView_) {
    footerView_->setFrame(Rect::make(0, y, width, footerView_->frame().size.height));
    y += footerView_->frame().size.height;
  }
  // An override replaces the summed size on each layout, so later passes can't overwrite it.
  setContentSize(contentSizeOverride_.value_or(Size{width, y}));
}

// Passing nothing lets the summed size return at the next layoutRows.
void TableView::setContentSizeOverride(std::optional<Size> size) {
  contentSizeOverride_ = size;
  if (size) setContentSize(*size);
}

void TableView::setVisibleRange(std::optional<VisibleRange> range) {
  visibleRange_ = range;
  // Before the first load there is nothing to swap; the range is simply used when loading happens.
  if (!loaded_) return;
  dropCellsOutsideRows();
  loadVisibleCells();
  layoutRows();
}

void TableView::scrollToRow(const IndexPath& indexPath, TableViewScrollPosition position, bool animated) {
  Rect row = rectForRow(indexPath);
  if (row.isNull()) return;
  const double visibleHeight = bounds().size.height;
  // The top edge is the starting point, and it also serves for position none.
  double y = row.minY();
  if (position == TableViewScrollPosition::middle) y = row.midY() - visibleHeight / 2;
  if (position == TableViewScrollPosition::bottom) y = row.maxY() - visibleHeight;
  // Keeps the offset within the content. With content of 1000, a visible height of 400 and no
  // insets, maxY is 600; centring a row that spans 900 to 944 asks for 922 - 200 = 722 and lands
  // on 600.
  const double maxY = std::max(0.0, contentSize().height - visibleHeight + contentInset().bottom);
  setContentOffset({contentOffset().x, std::clamp(y, -contentInset().top, maxY)}, animated);
}

void TableView::beginUpdates() { ++updateDepth_; }

// Calls nest, and only the outermost one refreshes the table, though inner ones are counted too. A
// call without a matching beginUpdates leaves the depth at zero and refreshes at once.
void TableView::endUpdates() {
  if (updateDepth_ > 0) --updateDepth_;
  ++endUpdatesCount_;
  if (updateDepth_ > 0) return;
  forgetRowHeights();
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
  // The completion runs in a later turn of the main queue, after the refresh made by endUpdates,
  // and receives true.
  if (completion) platform::dispatch::Queue::main()->async([completion = std::move(completion)] { completion(true); });
}

void TableView::applyChanges(TableUpdate update, const std::map<IndexPath, IndexPath>& survivingRows) {
  std::map<IndexPath, IndexPath> oldToNew;
  // The caller maps new to old, but the shown cells are keyed by old path, so the map is turned
  // round.
  for (const auto& [newPath, oldPath] : survivingRows) oldToNew[oldPath] = newPath;
  // The map is rebuilt from empty because old and new paths overlap: if rows 0 and 1 swap, writing
  // in place would overwrite a cell not yet moved.
  auto previous = std::exchange(cells_.shown(), {});
  for (auto& [oldPath, cell] : previous) {
    auto moved = oldToNew.find(oldPath);
    if (moved != oldToNew.end() && isInVisibleRange(moved->second))
      cells_.shown()[moved->second] = cell;
    else
      enqueue(cell, oldPath);
  }
  // All heights are asked again here, whereas applyRowChanges carries the cached ones along.
  forgetRowHeights();
  finishChanges(std::move(update));
}

// Expects the surviving cells to sit at their new paths already, so that only the gaps are
// requested. Whatever kind the caller set is recorded as snapshot.
void TableView::finishChanges(TableUpdate update) {
  loaded_ = true;
  loadVisibleCells();
  layoutRows();
  update.kind = TableUpdate::Kind::snapshot;
  keepRecent(updates_, std::move(update));
}

namespace {

// Where the rows of a change land: UIKit's order, deletions first (counted in
// the old rows), then insertions (counted in the new ones). A moved row
// counts as deleted at its source and inserted at its target.
class RowShifts {
public:
  // A move is entered as both a removal and an addition so that its neighbours shift correctly.
  // The lists are sorted because the binary searches and shiftedUp depend on ascending order.
  explicit RowShifts(const TableUpdate& update)
      : deletedSections_(sorted(update.deletedSections)), insertedSections_(sorted(update.insertedSections)) {
    for (const auto& path : update.deletedRows) removed_[path.section].push_back(path.row);
    for (const auto& path : update.insertedRows) added_[path.section].push_back(path.row);
    for (const auto& [from, to] : update.movedRows) {
      removed_[from.section].push_back(from.row);
      added_[to.section].push_back(to.row);
      moved_[from] = to;
    }
    for (auto& [section, rows] : removed_) std::sort(rows.begin(), rows.end());
    for (auto& [section, rows] : added_) std::sort(rows.begin(), rows.end());
  }

  // Nothing when the section or the row went away.
  std::optional<long> newSection(long section) const {
    if (std::binary_search(deletedSections_.begin(), deletedSections_.end(), section)) return std::nullopt;
    // With section 1 deleted and section 0 inserted, old section 2 drops to 1 and is then pushed
    // back to 2.
    return shiftedUp(section - countBelow(deletedSections_, section), insertedSections_);
  }
  std::optional<IndexPath> newPath(const IndexPath& path) const {
    // Moves are looked up first, since their source is also listed among the removed rows and
    // would otherwise count as gone.
    if (auto moved = moved_.find(path); moved != moved_.end()) return moved->second;
    auto section = newSection(path.section);
    if (!section) return std::nullopt;
    const auto& removed = rowsIn(removed_, path.section);
    if (std::binary_search(removed.begin(), removed.end(), path.row)) return std::nullopt;
    // With rows 1 and 3 deleted and row 0 inserted, old row 4 has two deletions below it and
    // becomes 2, then the insertion pushes it to 3.
    return IndexPath{*section, shiftedUp(path.row - countBelow(removed, path.row), rowsIn(added_, *section))};
  }
  const std::vector<long>& removedRows(long oldSection) const { return rowsIn(removed_, oldSection); }
  const std::vector<long>& addedRows(long newSection) const { return rowsIn(added_, newSection); }

private:
  static std::vector<long> sorted(std::vector<long> values) {
    std::sort(values.begin(), values.end());
    return values;
  }
  static long countBelow(const std::vector<long>& values, long value) {
    return std::lower_bound(values.begin(), values.end(), value) - values.begin();
  }
  // Each insertion at or before the position pushes it one further.
  static long shiftedUp(long position, const std::vector<long>& insertions) {
    // Ascending order matters, as each push can bring the next insertion into reach: position 1
    // with insertions 1 and 2 goes to 2, then to 3.
    for (long inserted : insertions)
      if (inserted <= position) ++position;
    return position;
  }
  static const std::vector<long>& rowsIn(const std::map<long, std::vector<long>>& rows, long section) {
    static const std::vector<long> none;
    auto found = rows.find(section);
    return found == rows.end() ? none : found->second;
  }

  std::vector<long> deletedSections_;
  std::vector<long> insertedSections_;
  // Keyed by old section, with old row numbers.
  std::map<long, std::vector<long>> removed_;
  // Keyed by new section, with new row numbers.
  std::map<long, std::vector<long>> added_;
  std::map<IndexPath, IndexPath> moved_;
};

// The cached heights moved with their rows; new and reloaded rows are
// unknown. Sections that came in, or whose counts disagree, are measured
// afresh by the next walk over the rows.
std::vector<std::vector<double>> shiftedHeights(std::vector<std::vector<double>> cache, const RowShifts& shifts,
                                                const std::vector<IndexPath>& reloadedRows, long sections) {
  constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::vector<double>> shifted(static_cast<std::size_t>(std::max(0L, sections)));
  for (std::size_t oldSection = 0; oldSection < cache.size(); ++oldSection) {
    auto section = shifts.newSection(static_cast<long>(oldSection));
    if (!section || *section >= static_cast<long>(shifted.size())) continue;
    auto& heights = cache[oldSection];
    const auto& removed = shifts.removedRows(static_cast<long>(oldSection));
    // Erasing from the back keeps the smaller indices valid. Heights {10, 20, 30} with rows 0 and
    // 2 removed become {10, 20}, then {20}.
    for (auto row = removed.rbegin(); row != removed.rend(); ++row)
      if (*row < static_cast<long>(heights.size())) heights.erase(heights.begin() + *row);
    // Ascending insertion puts each unknown at its final index: adding row 1 to {20} gives {20,
    // NaN}. The clamp keeps the position legal when the cached section is shorter than the row
    // number, as with one not yet measured.
    for (long row : shifts.addedRows(*section))
      heights.insert(heights.begin() + std::clamp(row, 0L, static_cast<long>(heights.size())), unknown);
    shifted[static_cast<std::size_t>(*section)] = std::move(heights);
  }
  // Reloaded rows are given as new paths, so they are cleared only after the shift.
  for (const auto& path : reloadedRows) {
    if (path.section < 0 || path.section >= sections) continue;
    auto& heights = shifted[static_cast<std::size_t>(path.section)];
    if (path.row >= 0 && path.row < static_cast<long>(heights.size()))
      heights[static_cast<std::size_t>(path.row)] = unknown;
  }
  return shifted;
}

}  // namespace

void TableView::applyRowChanges(TableUpdate update, const std::vector<IndexPath>& reloadedRows) {
  const RowShifts shifts(update);
  auto previous = std::exchange(cells_.shown(), {});
  for (auto& [oldPath, cell] : previous) {
    auto newPath = shifts.newPath(oldPath);
    // A reloaded row gives up its cell even though it survives, which leaves a gap that
    // finishChanges fills from the data source.
    const bool reloaded =
        newPath && std::find(reloadedRows.begin(), reloadedRows.end(), *newPath) != reloadedRows.end();
    if (newPath && !reloaded && isInVisibleRange(*newPath))
      cells_.shown()[*newPath] = cell;
    else
      enqueue(cell, oldPath);
  }
  // The cache is shifted before finishChanges, whose layout walk would otherwise pair old heights
  // with new rows.
  heightCache_ = shiftedHeights(std::move(heightCache_), shifts, reloadedRows, numberOfSections());
  finishChanges(std::move(update));
}

void TableView::selectRow(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position) {
  if (selected_) deselectRow(*selected_, animated);
  // The selection is remembered even when the row has no cell at the moment; passing nothing just
  // clears the previous one.
  selected_ = indexPath;
  if (!indexPath) return;
  if (auto cell = cellForRow(*indexPath)) cell->setSelected(true, animated);
  if (position != TableViewScrollPosition::none) scrollToRow(*indexPath, position, animated);
}

void TableView::deselectRow(const IndexPath& indexPath, bool animated) {
  if (auto cell = cellForRow(indexPath)) cell->setSelected(false, animated);
  // The reset comes last because selectRow passes a reference to the value held in selected_.
  if (selected_ == indexPath) selected_.reset();
}

void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // The first layout with a data source loads the cells without recording an update, unlike
  // reloadData. Later passes compare the shown cells with the current counts, dropping rows that
  // are gone and requesting new ones.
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
