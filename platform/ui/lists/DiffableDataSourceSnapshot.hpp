#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/ui/app/ProgrammingError.hpp"

namespace ui {

// The sections and items a diffable data source shows, as a value. Sections
// and items are identified by their own equality and hash; each may occur
// once in a snapshot. Adding one that is already there is a programming
// error: it is reported (ProgrammingError) and, when the handler returns,
// left out.
template <class Section, class Item, class SectionHash = std::hash<Section>, class ItemHash = std::hash<Item>>
class DiffableDataSourceSnapshot {
public:
  long numberOfSections() const { return static_cast<long>(sections_.size()); }
  long numberOfItems() const { return static_cast<long>(itemSet_.size()); }
  long numberOfItems(const Section& section) const {
    auto index = indexOfSection(section);
    return index ? static_cast<long>(sections_[static_cast<std::size_t>(*index)].items.size()) : 0;
  }

  std::vector<Section> sectionIdentifiers() const {
    std::vector<Section> identifiers;
    for (const auto& entry : sections_) identifiers.push_back(entry.identifier);
    return identifiers;
  }
  std::vector<Item> itemIdentifiers() const {
    std::vector<Item> items;
    for (const auto& entry : sections_) items.insert(items.end(), entry.items.begin(), entry.items.end());
    return items;
  }
  std::vector<Item> itemIdentifiers(const Section& section) const {
    auto index = indexOfSection(section);
    return index ? sections_[static_cast<std::size_t>(*index)].items : std::vector<Item>{};
  }
  std::optional<long> indexOfSection(const Section& section) const {
    for (std::size_t i = 0; i < sections_.size(); ++i)
      if (sections_[i].identifier == section) return static_cast<long>(i);
    return std::nullopt;
  }
  // The position among all items, counted across sections.
  std::optional<long> indexOfItem(const Item& item) const {
    if (!itemSet_.contains(item)) return std::nullopt;
    long index = 0;
    for (const auto& entry : sections_)
      for (const auto& candidate : entry.items) {
        if (candidate == item) return index;
        ++index;
      }
    return std::nullopt;
  }
  std::optional<Section> sectionIdentifier(const Item& item) const {
    if (!itemSet_.contains(item)) return std::nullopt;
    for (const auto& entry : sections_)
      if (std::find(entry.items.begin(), entry.items.end(), item) != entry.items.end()) return entry.identifier;
    return std::nullopt;
  }
  bool contains(const Item& item) const { return itemSet_.contains(item); }
  // The items of the section at `index`, or null when there is none.
  const std::vector<Item>* itemsAt(long index) const {
    if (index < 0 || index >= numberOfSections()) return nullptr;
    return &sections_[static_cast<std::size_t>(index)].items;
  }

  void appendSections(const std::vector<Section>& sections) {
    for (const auto& section : sections) {
      if (!sectionSet_.insert(section).second) {
        ProgrammingError::report("a snapshot's section identifiers must be unique");
        continue;
      }
      sections_.push_back({section, {}});
    }
  }
  // Into the last section when none is named; a named section must exist.
  void appendItems(const std::vector<Item>& items, std::optional<Section> toSection = std::nullopt) {
    auto* entry = toSection ? find(*toSection) : (sections_.empty() ? nullptr : &sections_.back());
    if (!entry) {
      ProgrammingError::report("items appended to a section that is not in the snapshot");
      return;
    }
    for (const auto& item : items) {
      if (!itemSet_.insert(item).second) {
        ProgrammingError::report("a snapshot's item identifiers must be unique");
        continue;
      }
      entry->items.push_back(item);
    }
  }
  // In the section at `sectionIndex`, the `count` items from `first` on give
  // way to `items`; the rest of the snapshot is not walked.
  void replaceItems(long sectionIndex, long first, long count, const std::vector<Item>& items) {
    auto* entries = sectionIndex >= 0 && sectionIndex < numberOfSections()
                        ? &sections_[static_cast<std::size_t>(sectionIndex)].items
                        : nullptr;
    if (!entries || first < 0 || count < 0 || first + count > static_cast<long>(entries->size())) {
      ProgrammingError::report("items replaced outside the snapshot's section");
      return;
    }
    const auto begin = entries->begin() + first;
    bool missed = false;
    for (auto it = begin; it != begin + count; ++it) missed |= itemSet_.erase(*it) == 0;
    if (missed) rebuildItemSetWithout(*entries, first, count);
    std::vector<Item> kept;
    kept.reserve(items.size());
    for (const auto& item : items) {
      if (!itemSet_.insert(item).second) {
        ProgrammingError::report("a snapshot's item identifiers must be unique");
        continue;
      }
      kept.push_back(item);
    }
    // Same length, the common case of changed rows: no shifting of the rest.
    const auto common = std::min(static_cast<std::size_t>(count), kept.size());
    std::move(kept.begin(), kept.begin() + static_cast<long>(common), begin);
    if (kept.size() > common) {
      entries->insert(begin + static_cast<long>(common),
                      std::make_move_iterator(kept.begin() + static_cast<long>(common)),
                      std::make_move_iterator(kept.end()));
    } else {
      entries->erase(begin + static_cast<long>(common), begin + count);
    }
  }
  void deleteItems(const std::vector<Item>& items) {
    for (const auto& item : items) {
      if (!itemSet_.erase(item)) continue;
      for (auto& entry : sections_) std::erase(entry.items, item);
    }
  }
  void deleteSections(const std::vector<Section>& sections) {
    for (const auto& section : sections) {
      auto* entry = find(section);
      if (!entry) continue;
      for (const auto& item : entry->items) itemSet_.erase(item);
      sectionSet_.erase(section);
      std::erase_if(sections_, [&](const SectionEntry& candidate) { return candidate.identifier == section; });
    }
  }
  void deleteAllItems() {
    sections_.clear();
    sectionSet_.clear();
    itemSet_.clear();
  }
  // Marks items whose cells are to be asked again although their identity
  // is unchanged.
  void reloadItems(const std::vector<Item>& items) {
    for (const auto& item : items)
      if (itemSet_.contains(item)) reloaded_.push_back(item);
  }
  void reconfigureItems(const std::vector<Item>& items) { reloadItems(items); }
  const std::vector<Item>& reloadedItemIdentifiers() const { return reloaded_; }
  void clearReloadedItems() { reloaded_.clear(); }

  bool operator==(const DiffableDataSourceSnapshot& other) const {
    return sections_ == other.sections_ && reloaded_ == other.reloaded_;
  }

private:
  // An item whose identity changed since it was added sits where its old
  // identity put it, so the set is made again from the sections, less the
  // `count` items of `section` from `first` on.
  void rebuildItemSetWithout(const std::vector<Item>& section, long first, long count) {
    itemSet_.clear();
    for (const auto& entry : sections_) {
      for (std::size_t index = 0; index < entry.items.size(); ++index) {
        const auto at = static_cast<long>(index);
        if (&entry.items == &section && at >= first && at < first + count) continue;
        itemSet_.insert(entry.items[index]);
      }
    }
  }
  struct SectionEntry {
    Section identifier;
    std::vector<Item> items;
    bool operator==(const SectionEntry&) const = default;
  };
  SectionEntry* find(const Section& section) {
    for (auto& entry : sections_)
      if (entry.identifier == section) return &entry;
    return nullptr;
  }

  std::vector<SectionEntry> sections_;
  std::unordered_set<Section, SectionHash> sectionSet_;
  std::unordered_set<Item, ItemHash> itemSet_;
  std::vector<Item> reloaded_;
};

}  // namespace ui
