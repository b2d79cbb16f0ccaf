/*
 * Keeps header fields in a vector in insertion order, with a sorted index from name to vector
 * position for look-ups. set() and add() both go through valueFor, which finds or creates the
 * entry and keeps the two containers in step; remove() has to renumber the index. Each name occurs
 * once, whatever its letter case.
 */
#include "platform/net/http/HeaderMap.hpp"

#include <algorithm>

namespace platform::net {

namespace {

// Only ASCII letters are folded, so the result does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One counter per thread needs no locking, and work on other threads does not disturb a reading.
thread_local std::uint64_t comparisons = 0;

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  ++comparisons;  // so that a pass over every field would show in the count
  // The sizes are compared first because std::equal takes b's length on trust and would read past
  // a shorter one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool HeaderMap::FoldedLess::operator()(std::string_view a, std::string_view b) const {
  ++comparisons;
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // As unsigned values, bytes from 0x80 up sort after ASCII on every platform, whether or not
    // char is signed.
    return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
  });
}

std::uint64_t HeaderMap::nameComparisons() { return comparisons; }

HeaderMap::HeaderMap(std::initializer_list<Entry> entries) {
  // Going through set() means that a name listed twice keeps its first place and spelling but
  // takes the last value.
  for (const auto& [name, value] : entries) set(name, value);
}

std::string& HeaderMap::valueFor(std::string_view name, bool& isNew) {
  auto place = index_.lower_bound(name);
  // lower_bound gives the first key not less than the name. If the name is not less than that key
  // either, the two are equal apart from case. The same position then serves as the insertion
  // hint.
  isNew = place == index_.end() || FoldedLess{}(name, place->first);
  if (!isNew) return entries_[place->second].second;
  // The entry first: an index entry must never point past the end, even if
  // making the index entry throws.
  auto& entry = entries_.emplace_back(std::string(name), std::string());
  try {
    index_.emplace_hint(place, entry.first, entries_.size() - 1);
  } catch (...) {
    entries_.pop_back();
    throw;
  }
  // The reference points into the vector, and a later append may move it, so callers use it at
  // once.
  return entry.second;
}

void HeaderMap::set(std::string_view name, std::string value) {
  bool isNew = false;
  valueFor(name, isNew) = std::move(value);
}

void HeaderMap::add(std::string_view name, std::string_view value) {
  bool isNew = false;
  auto& stored = valueFor(name, isNew);
  // isNew, not an empty value, decides on the separator: adding "b" to a stored "a" gives "a, b".
  if (!isNew) stored.append(", ");
  stored.append(value);
}

void HeaderMap::remove(std::string_view name) {
  const auto place = index_.find(name);
  if (place == index_.end()) return;
  const std::size_t removed = place->second;
  index_.erase(place);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(removed));
  // Erasing moves later entries down one place. With A, B, C at 0, 1, 2, removing B puts C at 1,
  // and its index entry must follow or look-ups would read the wrong field.
  for (auto& [indexed, position] : index_) {
    if (position > removed) --position;
  }
}

const std::string* HeaderMap::find(std::string_view name) const {
  const auto place = index_.find(name);
  // The pointer leads into the stored entry and is good only until the map is next changed.
  return place == index_.end() ? nullptr : &entries_[place->second].second;
}

std::optional<std::string> HeaderMap::get(std::string_view name) const {
  if (const auto* value = find(name)) return *value;
  return std::nullopt;
}

bool operator==(const HeaderMap& a, const HeaderMap& b) {
  if (a.size() != b.size()) return false;
  // Names are unique within a map, so with equal sizes finding each of a's fields in b is enough;
  // no second pass from b is needed.
  return std::all_of(a.begin(), a.end(), [&](const HeaderMap::Entry& entry) {
    const auto* other = b.find(entry.first);
    return other != nullptr && *other == entry.second;
  });
}

std::string describe(const HeaderMap& headers) {
  std::string text = "{";
  bool first = true;
  for (const auto& [name, value] : headers) {
    if (!first) text += ", ";
    first = false;
    text += name + ": " + value;
  }
  return text + "}";
}

}  // namespace platform::net
