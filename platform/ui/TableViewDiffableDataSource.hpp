/*
 * Turns the step from one snapshot to the next into a table update, and answers the table's
 * questions from the newest snapshot. Applying stores the new snapshot in current_, compares it
 * with the previous one, and hands the table the row and section changes together with a map of
 * the cells it can keep. The comparison first indexes both snapshots by item, then sorts items
 * into deleted, inserted and surviving, and picks the moved ones among the survivors. The data
 * source overrides all read current_, so it has to be replaced before the table is told to change.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/dispatch/Queue.hpp"
#include "platform/ui/DiffableDataSourceSnapshot.hpp"
#include "platform/ui/ProgrammingError.hpp"
#include "platform/ui/TableView.hpp"

namespace ui {

// Which positions of the old list keep their relative order: the rest of the
// surviving items count as moved. Answers, per position of `sequence`,
// whether it belongs to one longest increasing subsequence.
std::vector<bool> longestIncreasingRun(const std::vector<long>& sequence);

// Feeds a table from snapshots. Applying a snapshot compares it with the
// current one by identity: removed items lose their cells, new items get
// cells from the provider (when their rows are visible), moved and unchanged
// items keep the cells they have, without being configured again.
template <class Section, class Item, class SectionHash = std::hash<Section>, class ItemHash = std::hash<Item>>
class TableViewDiffableDataSource : public Object, public TableViewDataSource {
public:
  using Snapshot = DiffableDataSourceSnapshot<Section, Item, SectionHash, ItemHash>;
  using CellProvider =
      std::function<std::shared_ptr<TableViewCell>(TableView& tableView, const IndexPath& indexPath, const Item& item)>;

  // Becomes the table's data source.
  TableViewDiffableDataSource(const std::shared_ptr<TableView>& tableView, CellProvider cellProvider)
      : tableView_(tableView), cellProvider_(std::move(cellProvider)) {
    // A null table is accepted: tableView_ then never locks, and applying only stores the snapshot
    // and queues the completion.
    if (tableView) tableView->setDataSource(this, lifetime());
  }

  // The current snapshot itself; copy it to keep it past the next apply.
  const Snapshot& snapshot() const { return current_; }
  RowAnimation defaultRowAnimation() const { return defaultRowAnimation_; }
  void setDefaultRowAnimation(RowAnimation animation) { defaultRowAnimation_ = animation; }

  // The table changes at once; the completion runs on the main queue afterwards.
  void apply(const Snapshot& snapshot, bool animatingDifferences = true, std::function<void()> completion = nullptr) {
    // current_ changes first, because numberOfRows and cellForRow answer from it if the table asks
    // during the update.
    Snapshot previous = std::exchange(current_, snapshot);
    // Reload marks count for one apply. Left in current_, they would travel along in a copy of it
    // and reload the same items next time.
    current_.clearReloadedItems();
    if (auto table = tableView_.lock()) {
      auto [update, surviving] = difference(previous, snapshot);
      update.animated = animatingDifferences && View::areAnimationsEnabled();
      update.animation = defaultRowAnimation_;
      table->applyChanges(std::move(update), surviving);
    }
    finish(std::move(completion));
  }
  // Makes no comparison, so the table gets no list of changes and no map of cells to keep.
  void applySnapshotUsingReloadData(const Snapshot& snapshot, std::function<void()> completion = nullptr) {
    current_ = snapshot;
    current_.clearReloadedItems();
    if (auto table = tableView_.lock()) table->reloadData();
    finish(std::move(completion));
  }

  // Gives a copy of the item, or nullopt when the section has no item list or the row lies outside
  // it.
  std::optional<Item> itemIdentifier(const IndexPath& indexPath) const {
    const auto* items = current_.itemsAt(indexPath.section);
    if (!items || indexPath.row < 0 || indexPath.row >= static_cast<long>(items->size())) return std::nullopt;
    return (*items)[static_cast<std::size_t>(indexPath.row)];
  }
  // Searches section by section with ==, so the cost grows with the number of items.
  std::optional<IndexPath> indexPath(const Item& item) const {
    for (long section = 0; section < current_.numberOfSections(); ++section) {
      const auto& items = *current_.itemsAt(section);
      auto found = std::find(items.begin(), items.end(), item);
      if (found != items.end()) return IndexPath{section, static_cast<long>(found - items.begin())};
    }
    return std::nullopt;
  }

  long numberOfSections(TableView&) override { return current_.numberOfSections(); }
  long numberOfRows(TableView&, long section) override {
    const auto* items = current_.itemsAt(section);
    return items ? static_cast<long>(items->size()) : 0;
  }
  // Calls the cell provider with the item at the index path.
  std::shared_ptr<TableViewCell> cellForRow(TableView& tableView, const IndexPath& indexPath) override {
    auto item = itemIdentifier(indexPath);
    // An index path without an item skips the provider and is treated like a null cell: reported,
    // then filled with a new plain cell.
    std::shared_ptr<TableViewCell> cell = item ? cellProvider_(tableView, indexPath, *item) : nullptr;
    if (!cell) {
      ProgrammingError::report("the cell provider gave no cell for index path " + indexPath.description());
      cell = TableViewCell::make();
    }
    return cell;
  }

private:
  struct Located {
    IndexPath path;
    long order = 0;  // position among all items
    // Points into the vector that locate filled, which must outlive this entry and must not be
    // resized.
    const Section* section = nullptr;
  };
  using Locations = std::unordered_map<Item, Located, ItemHash>;

  // Indexes each item by its place. The order runs on across sections: after a first section of 2
  // items, the first item of the second section has order 2.
  static Locations locate(const Snapshot& snapshot, std::vector<Section>& sections) {
    Locations locations;
    sections = snapshot.sectionIdentifiers();
    long order = 0;
    for (long s = 0; s < snapshot.numberOfSections(); ++s) {
      const auto& items = *snapshot.itemsAt(s);
      for (std::size_t r = 0; r < items.size(); ++r)
        locations.emplace(items[r], Located{{s, static_cast<long>(r)}, order++, &sections[static_cast<std::size_t>(s)]});
    }
    return locations;
  }

  // Deleted sections and rows are positions in `before`, inserted ones are positions in `after`,
  // and a move pairs an old path with a new one. The returned map leads from new path to old path
  // for the cells to keep.
  static std::pair<TableUpdate, std::map<IndexPath, IndexPath>> difference(const Snapshot& before,
                                                                           const Snapshot& after) {
    TableUpdate update;
    std::vector<Section> oldSections, newSections;
    Locations oldItems = locate(before, oldSections);
    Locations newItems = locate(after, newSections);
    std::unordered_set<Section, SectionHash> oldSet(oldSections.begin(), oldSections.end());
    std::unordered_set<Section, SectionHash> newSet(newSections.begin(), newSections.end());
    for (std::size_t i = 0; i < oldSections.size(); ++i)
      if (!newSet.contains(oldSections[i])) update.deletedSections.push_back(static_cast<long>(i));
    for (std::size_t i = 0; i < newSections.size(); ++i)
      if (!oldSet.contains(newSections[i])) update.insertedSections.push_back(static_cast<long>(i));

    std::unordered_set<Item, ItemHash> reloaded(after.reloadedItemIdentifiers().begin(),
                                                after.reloadedItemIdentifiers().end());
    struct Survivor {
      IndexPath from;
      IndexPath to;
      bool sameSection;
    };
    // survivors and oldOrder grow together, in the order of the new snapshot, so one index fits
    // both and also the answer of longestIncreasingRun.
    std::vector<Survivor> survivors;
    std::vector<long> oldOrder;
    std::map<IndexPath, IndexPath> surviving;
    for (long s = 0; s < after.numberOfSections(); ++s) {
      const auto& items = *after.itemsAt(s);
      for (std::size_t r = 0; r < items.size(); ++r) {
        IndexPath to{s, static_cast<long>(r)};
        auto old = oldItems.find(items[r]);
        if (old == oldItems.end()) {
          update.insertedRows.push_back(to);
          continue;
        }
        // Sections are compared by value, since the two sides live in different vectors.
        survivors.push_back({old->second.path, to, *old->second.section == newSections[static_cast<std::size_t>(s)]});
        oldOrder.push_back(old->second.order);
        // A reloaded item stays a survivor and can still count as moved, but is left out of the
        // map so that its old cell is not listed as one to keep.
        if (!reloaded.contains(items[r])) surviving[to] = old->second.path;
      }
    }
    // The lookup with at() finds each item, because locate indexed this same snapshot.
    for (long s = 0; s < before.numberOfSections(); ++s)
      for (const auto& item : *before.itemsAt(s))
        if (!newItems.contains(item)) update.deletedRows.push_back(oldItems.at(item).path);
    std::sort(update.deletedRows.begin(), update.deletedRows.end());

    // Example: A, B, C becoming C, A, B gives the old orders 2, 0, 1. The longest increasing run
    // is 0, 1, so only C is moved, from row 2 to row 0.
    auto inOrder = longestIncreasingRun(oldOrder);
    // An item that changed section is a move even when the overall order holds: with A in one
    // section and B in the next, moving B behind A leaves the orders at 0, 1.
    for (std::size_t i = 0; i < survivors.size(); ++i)
      if (!inOrder[i] || !survivors[i].sameSection) update.movedRows.emplace_back(survivors[i].from, survivors[i].to);
    return {std::move(update), std::move(surviving)};
  }

  // Queues the completion even when the table is gone; an empty one is dropped.
  static void finish(std::function<void()> completion) {
    if (completion) platform::dispatch::Queue::main()->async(std::move(completion));
  }

  std::weak_ptr<TableView> tableView_;
  CellProvider cellProvider_;
  Snapshot current_;
  RowAnimation defaultRowAnimation_ = RowAnimation::automatic;
};

}  // namespace ui
