#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// HTTP header fields: names compare without regard to letter case, the
// spelling of the first setter is kept, and insertion order is kept for writing.
// An index by name keeps a field's cost independent of how many a peer sent.
class HeaderMap {
public:
  using Entry = std::pair<std::string, std::string>;

  HeaderMap() = default;
  HeaderMap(std::initializer_list<Entry> entries);

  // Replaces any value stored under the name.
  void set(std::string_view name, std::string value);
  // Appends to an existing value with ", " the way repeated fields combine.
  void add(std::string_view name, std::string_view value);
  void remove(std::string_view name);

  const std::string* find(std::string_view name) const;
  std::optional<std::string> get(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Same names (in any case and order) with the same values.
  friend bool operator==(const HeaderMap& a, const HeaderMap& b);

  // Names compared on this thread so far, by the index or equalsIgnoringCase. Tests compare two readings to check
  // that a field costs a look-up in the index, not a pass over every field.
  static std::uint64_t nameComparisons();

private:
  // Orders names as their lower-case forms would be ordered.
  struct FoldedLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };

  // The entry for the name, appended with an empty value when there is none.
  std::string& valueFor(std::string_view name, bool& isNew);

  std::vector<Entry> entries_;
  std::map<std::string, std::size_t, FoldedLess> index_;  // name to its place in entries_
};

// "{name: value, ...}" for logs.
std::string describe(const HeaderMap& headers);

}  // namespace platform::net
