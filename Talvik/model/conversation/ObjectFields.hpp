#pragma once

#include "platform/coding/Decoder.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace talvik {

// The members of one JSON object that a record reads, found in a single walk
// over the object instead of one search per key: wide records such as the
// wire message list far more keys than a message carries. Fields are indexes
// into the sorted key table; reading one behaves exactly like
// Decoder::required / Decoder::optional, error paths included.
template <std::size_t N>
class ObjectFields {
public:
  using Keys = std::array<std::string_view, N>;

  // `keys` must be sorted (see isSorted) and outlive this value.
  ObjectFields(const platform::coding::Decoder& object, const Keys& keys) : object_(object), keys_(keys) {
    std::size_t next = 0;
    // Object members come sorted by key too, so one merge pass pairs them up.
    object.forEachMember([&](const std::string& key, const platform::coding::Decoder& member) {
      while (next < N && keys[next] < key) ++next;
      if (next < N && keys[next] == key) members_[next++].emplace(member);
    });
  }

  static constexpr bool isSorted(const Keys& keys) { return std::is_sorted(keys.begin(), keys.end()); }

  template <class T>
  T required(std::size_t field) const {
    if (!members_[field]) return object_[keys_[field]].template decode<T>();  // fails: missing key
    return members_[field]->template decode<T>();
  }

  template <class T>
  std::optional<T> optional(std::size_t field) const {
    if (!members_[field]) return std::nullopt;
    return members_[field]->template decode<std::optional<T>>();
  }

  // The member, or the absent value that names the missing key.
  platform::coding::Decoder operator[](std::size_t field) const {
    return members_[field] ? *members_[field] : object_[keys_[field]];
  }

private:
  const platform::coding::Decoder& object_;
  const Keys& keys_;
  std::array<std::optional<platform::coding::Decoder>, N> members_{};
};

}  // namespace talvik
