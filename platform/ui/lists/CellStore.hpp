#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/lists/IndexPath.hpp"

namespace ui {

// The cells of a table or collection view: how each reuse identifier makes
// one, the pool of cells waiting for reuse, and the cells shown by index path.
template <class Cell>
class CellStore {
public:
  using Factory = std::function<std::shared_ptr<Cell>(const std::string& reuseIdentifier)>;

  void registerCell(Factory factory, const std::string& reuseIdentifier) {
    factories_[reuseIdentifier] = std::move(factory);
  }
  bool isRegistered(const std::string& reuseIdentifier) const { return factories_.contains(reuseIdentifier); }
  std::vector<std::string> identifiers() const {
    std::vector<std::string> identifiers;
    for (const auto& entry : factories_) identifiers.push_back(entry.first);
    return identifiers;
  }

  // A pooled cell after its prepareForReuse, a new one, or none for an unknown identifier.
  std::shared_ptr<Cell> dequeue(const std::string& reuseIdentifier) {
    auto pooled = pool_.find(reuseIdentifier);
    if (pooled != pool_.end() && !pooled->second.empty()) {
      auto cell = pooled->second.back();
      pooled->second.pop_back();
      cell->prepareForReuse();
      return cell;
    }
    auto factory = factories_.find(reuseIdentifier);
    if (factory == factories_.end()) return nullptr;
    auto cell = factory->second(reuseIdentifier);
    if (cell && !cell->reuseIdentifier_) cell->reuseIdentifier_ = reuseIdentifier;
    return cell;
  }
  // Keeps a cell that left the screen for its identifier's next dequeue.
  void pool(const std::shared_ptr<Cell>& cell) {
    if (cell->reuseIdentifier()) pool_[*cell->reuseIdentifier()].push_back(cell);
  }

  std::map<IndexPath, std::shared_ptr<Cell>>& shown() { return shown_; }
  const std::map<IndexPath, std::shared_ptr<Cell>>& shown() const { return shown_; }
  std::vector<std::shared_ptr<Cell>> shownCells() const {
    std::vector<std::shared_ptr<Cell>> cells;
    for (const auto& entry : shown_) cells.push_back(entry.second);
    return cells;
  }
  std::vector<IndexPath> shownPaths() const {
    std::vector<IndexPath> paths;
    for (const auto& entry : shown_) paths.push_back(entry.first);
    return paths;
  }
  std::shared_ptr<Cell> cellAt(const IndexPath& indexPath) const {
    auto found = shown_.find(indexPath);
    return found == shown_.end() ? nullptr : found->second;
  }
  std::optional<IndexPath> pathOf(const Cell& cell) const {
    for (const auto& [path, shown] : shown_)
      if (shown.get() == &cell) return path;
    return std::nullopt;
  }

private:
  std::map<std::string, Factory> factories_;
  std::map<std::string, std::vector<std::shared_ptr<Cell>>> pool_;
  std::map<IndexPath, std::shared_ptr<Cell>> shown_;
};

}  // namespace ui
