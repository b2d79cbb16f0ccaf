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
#include "platform/ui/lists/DiffableDataSourceSnapshot.hpp"
#include "platform/ui/app/ProgrammingError.hpp"
#include "platform/ui/lists/TableView.hpp"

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
    if (tableView) tableView->setDataSource(this, lifetime());
  }

  // The current snapshot itself; copy it to keep it past the next apply.
  const Snapshot& snapshot() const { return current_; }
  RowAnimation defaultRowAnimation() const { return defaultRowAnimation_; }
  void setDefaultRowAnimation(RowAnimation animation) { defaultRowAnimation_ = animation; }

  // The table changes at once; the completion runs on the main queue afterwards.
  void apply(const Snapshot& snapshot, bool animatingDifferences = true, std::function<void()> completion = nullptr) {
    Snapshot previous = std::exchange(current_, snapshot);
    current_.clearReloadedItems();
    if (auto table = tableView_.lock()) {
      auto [update, surviving] = difference(previous, snapshot);
      update.animated = animatingDifferences && View::areAnimationsEnabled();
      update.animation = defaultRowAnimation_;
      table->applyChanges(std::move(update), surviving);
    }
    finish(std::move(completion));
  }
  // A change of the current snapshot whose extent is known: in the section at
  // `section`, `removed` rows from `first` on give way to `items`, and the
  // sections after it become `trailingSections`. Only those parts are
  // compared and only their rows reach the table, so a long list costs what
  // its change costs.
  struct Edit {
    long section = 0;
    long first = 0;
    long removed = 0;
    std::vector<Item> items;
    std::vector<std::pair<Section, std::vector<Item>>> trailingSections;
  };
  void applyEdit(const Edit& edit, bool animatingDifferences = true, std::function<void()> completion = nullptr) {
    const auto* edited = current_.itemsAt(edit.section);
    if (!edited || edit.first < 0 || edit.removed < 0 ||
        edit.first + edit.removed > static_cast<long>(edited->size())) {
      ProgrammingError::report("an edit outside the data source's snapshot");
      return;
    }
    // What the edit replaces is copied first: it is small, the rest stays put.
    const long trailingFrom = edit.section + 1;
    const auto oldSections = current_.sectionIdentifiers();
    const std::size_t keptCount = edited->size() - static_cast<std::size_t>(edit.removed);
    const std::vector<Item> removed(edited->begin() + edit.first, edited->begin() + edit.first + edit.removed);
    std::vector<std::vector<Item>> oldTrailing;
    for (long s = trailingFrom; s < current_.numberOfSections(); ++s) oldTrailing.push_back(*current_.itemsAt(s));
    std::vector<Entry> before;
    appendEntries(before, removed.data(), removed.size(), {edit.section, edit.first}, oldSections);
    for (std::size_t t = 0; t < oldTrailing.size(); ++t)
      appendEntries(before, oldTrailing[t].data(), oldTrailing[t].size(), {trailingFrom + static_cast<long>(t), 0},
                    oldSections);

    current_.clearReloadedItems();
    current_.deleteSections({oldSections.begin() + trailingFrom, oldSections.end()});
    current_.replaceItems(edit.section, edit.first, edit.removed, edit.items);
    for (const auto& [section, items] : edit.trailingSections) {
      current_.appendSections({section});
      current_.appendItems(items, section);
    }
    const auto newSections = current_.sectionIdentifiers();
    const auto& rows = *current_.itemsAt(edit.section);
    const auto inserted = rows.size() - keptCount;
    std::vector<Entry> after;
    appendEntries(after, rows.data() + edit.first, inserted, {edit.section, edit.first}, newSections);
    for (long s = trailingFrom; s < current_.numberOfSections(); ++s)
      appendEntries(after, current_.itemsAt(s)->data(), current_.itemsAt(s)->size(), {s, 0}, newSections);

    if (auto table = tableView_.lock()) {
      auto comparison = compare(before, after, {});
      auto& update = comparison.update;
      addSectionChanges(update, {oldSections.begin() + trailingFrom, oldSections.end()},
                        {newSections.begin() + trailingFrom, newSections.end()}, trailingFrom);
      update.animated = animatingDifferences && View::areAnimationsEnabled();
      update.animation = defaultRowAnimation_;
      table->applyRowChanges(std::move(update), comparison.reloaded);
    }
    finish(std::move(completion));
  }
  void applySnapshotUsingReloadData(const Snapshot& snapshot, std::function<void()> completion = nullptr) {
    current_ = snapshot;
    current_.clearReloadedItems();
    if (auto table = tableView_.lock()) table->reloadData();
    finish(std::move(completion));
  }

  std::optional<Item> itemIdentifier(const IndexPath& indexPath) const {
    const auto* items = current_.itemsAt(indexPath.section);
    if (!items || indexPath.row < 0 || indexPath.row >= static_cast<long>(items->size())) return std::nullopt;
    return (*items)[static_cast<std::size_t>(indexPath.row)];
  }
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
    std::shared_ptr<TableViewCell> cell = item ? cellProvider_(tableView, indexPath, *item) : nullptr;
    if (!cell) {
      ProgrammingError::report("the cell provider gave no cell for index path " + indexPath.description());
      cell = TableViewCell::make();
    }
    return cell;
  }

private:
  // An item at its place, with its section's identity.
  struct Entry {
    const Item* item = nullptr;
    IndexPath path;
    const Section* section = nullptr;
  };
  struct Comparison {
    TableUpdate update;
    std::map<IndexPath, IndexPath> kept;  // new path -> old path, for survivors not reloaded
    std::vector<IndexPath> reloaded;      // new paths
  };

  // `count` items laid out from `start` on, in the section `start.section` of `sections`.
  static void appendEntries(std::vector<Entry>& into, const Item* items, std::size_t count, IndexPath start,
                            const std::vector<Section>& sections) {
    const Section* identity = &sections[static_cast<std::size_t>(start.section)];
    for (std::size_t i = 0; i < count; ++i)
      into.push_back({&items[i], {start.section, start.row + static_cast<long>(i)}, identity});
  }
  static std::vector<Entry> allEntries(const Snapshot& snapshot, const std::vector<Section>& sections) {
    std::vector<Entry> all;
    all.reserve(static_cast<std::size_t>(snapshot.numberOfItems()));
    for (long s = 0; s < snapshot.numberOfSections(); ++s)
      appendEntries(all, snapshot.itemsAt(s)->data(), snapshot.itemsAt(s)->size(), {s, 0}, sections);
    return all;
  }
  static void addSectionChanges(TableUpdate& update, const std::vector<Section>& before,
                                const std::vector<Section>& after, long offset) {
    std::unordered_set<Section, SectionHash> oldSet(before.begin(), before.end());
    std::unordered_set<Section, SectionHash> newSet(after.begin(), after.end());
    for (std::size_t i = 0; i < before.size(); ++i)
      if (!newSet.contains(before[i])) update.deletedSections.push_back(offset + static_cast<long>(i));
    for (std::size_t i = 0; i < after.size(); ++i)
      if (!oldSet.contains(after[i])) update.insertedSections.push_back(offset + static_cast<long>(i));
  }

  // Items compared by identity: new ones are inserted, gone ones deleted, and
  // survivors out of their relative order or section moved.
  static Comparison compare(const std::vector<Entry>& before, const std::vector<Entry>& after,
                            const std::vector<Item>& reloadedItems) {
    Comparison result;
    auto& update = result.update;
    std::unordered_map<Item, std::size_t, ItemHash> oldOrder;
    oldOrder.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) oldOrder.emplace(*before[i].item, i);
    std::unordered_set<Item, ItemHash> newItems;
    newItems.reserve(after.size());
    for (const auto& entry : after) newItems.insert(*entry.item);
    std::unordered_set<Item, ItemHash> reloaded(reloadedItems.begin(), reloadedItems.end());

    std::vector<std::pair<const Entry*, const Entry*>> survivors;  // from, to
    std::vector<long> order;
    for (const auto& entry : after) {
      auto old = oldOrder.find(*entry.item);
      if (old == oldOrder.end()) {
        update.insertedRows.push_back(entry.path);
        continue;
      }
      const Entry& from = before[old->second];
      survivors.emplace_back(&from, &entry);
      order.push_back(static_cast<long>(old->second));
      if (reloaded.contains(*entry.item))
        result.reloaded.push_back(entry.path);
      else
        result.kept[entry.path] = from.path;
    }
    for (const auto& entry : before)
      if (!newItems.contains(*entry.item)) update.deletedRows.push_back(entry.path);
    std::sort(update.deletedRows.begin(), update.deletedRows.end());

    auto inOrder = longestIncreasingRun(order);
    for (std::size_t i = 0; i < survivors.size(); ++i) {
      const auto& [from, to] = survivors[i];
      if (!inOrder[i] || !(*from->section == *to->section)) update.movedRows.emplace_back(from->path, to->path);
    }
    return result;
  }

  static std::pair<TableUpdate, std::map<IndexPath, IndexPath>> difference(const Snapshot& before,
                                                                           const Snapshot& after) {
    const auto oldSections = before.sectionIdentifiers();
    const auto newSections = after.sectionIdentifiers();
    auto comparison =
        compare(allEntries(before, oldSections), allEntries(after, newSections), after.reloadedItemIdentifiers());
    addSectionChanges(comparison.update, oldSections, newSections, 0);
    return {std::move(comparison.update), std::move(comparison.kept)};
  }

  static void finish(std::function<void()> completion) {
    if (completion) platform::dispatch::Queue::main()->async(std::move(completion));
  }

  std::weak_ptr<TableView> tableView_;
  CellProvider cellProvider_;
  Snapshot current_;
  RowAnimation defaultRowAnimation_ = RowAnimation::automatic;
};

}  // namespace ui
