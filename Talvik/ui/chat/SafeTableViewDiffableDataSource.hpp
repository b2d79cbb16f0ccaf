#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/lists/TableViewDiffableDataSource.hpp"

namespace talvik {

// What the guarded data source shares across its instantiations: the empty
// cell it answers a mismatch with, and the warning plus breadcrumb it leaves.
struct SafeTableFallback {
  // A new cell, never dequeued, so a real row can never reuse it.
  static std::shared_ptr<ui::TableViewCell> makeFallbackCell(const std::optional<std::string>& message = std::nullopt);
  static void warn(const std::string& line, const std::string& breadcrumb);
};

// A diffable data source that checks each cell request against the table and
// its current snapshot first: a row that no longer exists gets an empty cell
// instead of a cell built for a removed item.
template <class Section, class Item, class SectionHash = std::hash<Section>, class ItemHash = std::hash<Item>>
class SafeTableViewDiffableDataSource : public ui::TableViewDiffableDataSource<Section, Item, SectionHash, ItemHash> {
  using Base = ui::TableViewDiffableDataSource<Section, Item, SectionHash, ItemHash>;

public:
  using Base::Base;

  static std::shared_ptr<ui::TableViewCell> makeFallbackCell(const std::optional<std::string>& message = std::nullopt) {
    return SafeTableFallback::makeFallbackCell(message);
  }

  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tableView, const ui::IndexPath& indexPath) override {
    const std::string path = indexPath.description();
    const long sections = tableView.numberOfSections();
    if (indexPath.section < 0 || indexPath.row < 0 || indexPath.section >= sections ||
        indexPath.row >= tableView.numberOfRows(indexPath.section)) {
      SafeTableFallback::warn("⚠️ SafeTableViewDiffableDataSource: Invalid indexPath " + path + " for table with " +
                                  std::to_string(sections) + " sections",
                              "Invalid indexPath detected: " + path);
      return makeFallbackCell();
    }
    auto item = this->itemIdentifier(indexPath);
    if (!item) {
      SafeTableFallback::warn("⚠️ SafeTableViewDiffableDataSource: Missing item identifier for indexPath " + path,
                              "Missing item identifier for indexPath: " + path);
      return makeFallbackCell();
    }
    // Asked for every cell: a copy of a long chat's snapshot each time would dominate.
    const auto& current = this->snapshot();
    if (!current.contains(*item)) {
      const std::string name = describe(*item);
      SafeTableFallback::warn(
          "⚠️ SafeTableViewDiffableDataSource: Item identifier " + name + " not found in current snapshot",
          "Item identifier not in snapshot: " + name);
      return makeFallbackCell();
    }
    if (indexPath.section >= current.numberOfSections()) {
      SafeTableFallback::warn("⚠️ SafeTableViewDiffableDataSource: Section index out of bounds for snapshot",
                              "Section index out of bounds: " + std::to_string(indexPath.section));
      return makeFallbackCell();
    }
    return Base::cellForRow(tableView, indexPath);
  }

private:
  static std::string describe(const Item& item) {
    if constexpr (requires { item.description(); }) {
      return item.description();
    } else if constexpr (requires { item.uniqueId(); }) {
      return item.uniqueId();
    } else if constexpr (requires { std::to_string(item); }) {
      return std::to_string(item);
    } else {
      return "item";
    }
  }
};

}  // namespace talvik
