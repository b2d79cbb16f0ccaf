#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/lists/CellListView.hpp"
#include "platform/ui/lists/IndexPath.hpp"
#include "platform/ui/lists/TableViewCell.hpp"

namespace ui {

class TableView;

enum class TableViewStyle { plain, grouped, insetGrouped };
enum class TableViewCellSeparatorStyle { none, singleLine };
enum class RowAnimation { fade, right, left, top, bottom, none, middle, automatic };
enum class TableViewScrollPosition { none, top, middle, bottom };

class TableViewDataSource {
public:
  virtual ~TableViewDataSource() = default;
  virtual long numberOfSections(TableView&) { return 1; }
  virtual long numberOfRows(TableView&, long section) = 0;
  // Must give a cell; a missing one is a programming error.
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
  // Nothing: the table's own rule (rowHeight, or the cell's fitting height).
  virtual std::optional<double> heightForRow(TableView&, const IndexPath&) { return std::nullopt; }
  virtual void willDisplay(TableView&, TableViewCell&, const IndexPath&) {}
  virtual void didEndDisplaying(TableView&, TableViewCell&, const IndexPath&) {}
  virtual bool shouldHighlightRow(TableView&, const IndexPath&) { return true; }
  virtual void didSelectRow(TableView&, const IndexPath&) {}
};

// One change the table went through, as tests inspect it. Deleted paths count
// in the rows before the change, inserted ones in the rows after it.
struct TableUpdate {
  enum class Kind { reload, batch, snapshot };
  Kind kind = Kind::reload;
  std::vector<long> deletedSections;
  std::vector<long> insertedSections;
  std::vector<IndexPath> deletedRows;
  std::vector<IndexPath> insertedRows;
  std::vector<std::pair<IndexPath, IndexPath>> movedRows;  // from, to
  RowAnimation animation = RowAnimation::automatic;
  bool animated = false;
  bool operator==(const TableUpdate&) const = default;
};

// A table of rows in sections. Counts come from the data source whenever
// they are asked. Every row is visible unless a test narrows the visible
// range; visible rows have cells, which are subviews of the table placed one
// under the other. Nothing scrolls by itself (see ScrollView).
class TableView : public CellListView<TableView, TableViewCell, TableViewDataSource, TableViewDelegate> {
public:
  static constexpr double automaticDimension = -1;
  // Inclusive, in section-then-row order.
  struct VisibleRange {
    IndexPath first;
    IndexPath last;
    bool operator==(const VisibleRange&) const = default;
  };

  explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::plain);
  static std::shared_ptr<TableView> make(Rect frame = {}, TableViewStyle style = TableViewStyle::plain) {
    return std::make_shared<TableView>(frame, style);
  }
  std::string typeName() const override { return "TableView"; }
  TableViewStyle style() const { return style_; }

  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle style) { separatorStyle_ = style; }
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  double estimatedRowHeight() const { return estimatedRowHeight_; }
  void setEstimatedRowHeight(double height);
  bool dragInteractionEnabled() const { return dragInteractionEnabled_; }
  void setDragInteractionEnabled(bool enabled) { dragInteractionEnabled_ = enabled; }
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  const std::shared_ptr<View>& tableHeaderView() const { return headerView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& tableFooterView() const { return footerView_; }
  void setTableFooterView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view) { backgroundView_ = std::move(view); }

  // Registration and reuse. Dequeuing hands out a pooled cell (after its
  // prepareForReuse) or a new one from the factory; an identifier that was
  // never registered gives no cell.
  template <class Cell>
  void registerClass(const std::string& reuseIdentifier) {
    registerCell(
        [](const std::string& identifier) -> std::shared_ptr<TableViewCell> {
          return std::make_shared<Cell>(TableViewCellStyle::default_, identifier);
        },
        reuseIdentifier);
  }
  std::vector<std::string> registeredIdentifiers() const;
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& indexPath);
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);

  long numberOfRows(long section) const;

  // Drops every cell and asks the data source again for the visible rows.
  void reloadData();
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::shared_ptr<TableViewCell> cellForRow(const IndexPath& indexPath) const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  Rect rectForRow(const IndexPath& indexPath) const;
  const std::optional<VisibleRange>& visibleRange() const { return visibleRange_; }
  // Nothing makes every row visible again.
  void setVisibleRange(std::optional<VisibleRange> range);
  void scrollToRow(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

  // Updates. endUpdates() (and a batch) asks the row heights again.
  void beginUpdates();
  void endUpdates();
  std::size_t endUpdatesCount() const { return endUpdatesCount_; }
  void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = nullptr);
  // Applies a change computed by a data source: cells of rows that survive
  // (new path -> old path) stay as they are; visible rows without a cell are
  // asked of the data source.
  void applyChanges(TableUpdate update, const std::map<IndexPath, IndexPath>& survivingRows);
  // The same for a change given only by its deleted, inserted and moved rows
  // and sections: every other row shifts around them and keeps its cell and
  // its cached height, so the cost follows the change, not the table.
  // Reloaded rows (new paths) are asked again.
  void applyRowChanges(TableUpdate update, const std::vector<IndexPath>& reloadedRows);
  // The latest changes (recentRecordLimit), oldest first.
  const std::vector<TableUpdate>& recordedUpdates() const { return updates_; }
  void clearRecordedUpdates() { updates_.clear(); }

  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRow(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position);
  void deselectRow(const IndexPath& indexPath, bool animated);

  // Row heights summed (with header and footer) unless an override is set.
  void setContentSizeOverride(std::optional<Size> size);

protected:
  void layoutSubviews() override;
  // Heights depend on both; a new one asks them again.
  void sourcesChanged() override { forgetRowHeights(); }

private:
  bool isInVisibleRange(const IndexPath& indexPath) const;
  // A row with a cell is measured each time; one without keeps its height
  // until the heights are asked again (reload, endUpdates, a new row height).
  double heightForRow(const IndexPath& indexPath, const TableViewCell* cell) const;
  double heightWithoutCell(const IndexPath& indexPath) const;
  void forgetRowHeights() const { heightCache_.clear(); }
  void finishChanges(TableUpdate update);
  // Walks the rows in order with their heights and cells until `visit` returns false.
  void forEachRow(const std::function<bool(const IndexPath&, double height, TableViewCell*)>& visit) const;
  void loadVisibleCells();
  void requestCell(const IndexPath& indexPath);
  void enqueue(const std::shared_ptr<TableViewCell>& cell, const IndexPath& indexPath);
  void dropCellsOutsideRows();
  void layoutRows();

  TableViewStyle style_;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::singleLine;
  double rowHeight_ = automaticDimension;
  double estimatedRowHeight_ = automaticDimension;
  bool dragInteractionEnabled_ = true;
  bool allowsSelection_ = true;
  std::shared_ptr<View> headerView_;
  std::shared_ptr<View> footerView_;
  std::shared_ptr<View> backgroundView_;
  std::optional<VisibleRange> visibleRange_;
  bool loaded_ = false;
  int updateDepth_ = 0;
  std::size_t endUpdatesCount_ = 0;
  std::vector<TableUpdate> updates_;
  std::optional<IndexPath> selected_;
  std::optional<Size> contentSizeOverride_;
  // Per section, the height of each row while it has no cell; NaN until asked.
  mutable std::vector<std::vector<double>> heightCache_;
  mutable double heightCacheWidth_ = 0;
};

}  // namespace ui
