#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvik::hashing {

// Folds one more hash into a running one (the boost mixing step).
inline void combine(std::size_t& seed, std::size_t hash) noexcept {
  seed ^= hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t hashOf(const T& value);
template <class T>
std::size_t hashOf(const std::optional<T>& value);
template <class T>
std::size_t hashOf(const std::vector<T>& values);

template <class T>
std::size_t hashOf(const std::optional<T>& value) {
  // An absent value hashes apart from every present one.
  std::size_t seed = value.has_value();
  if (value) combine(seed, hashOf(*value));
  return seed;
}

template <class T>
std::size_t hashOf(const std::vector<T>& values) {
  std::size_t seed = values.size();
  for (const auto& value : values) combine(seed, hashOf(value));
  return seed;
}

template <class T>
std::size_t hashOf(const T& value) {
  return std::hash<T>{}(value);
}

// The hash of several fields, in order.
template <class... Fields>
std::size_t hashFields(const Fields&... fields) {
  std::size_t seed = 0;
  (combine(seed, hashOf(fields)), ...);
  return seed;
}

// The std::hash of a record that hashes itself: `struct std::hash<R> : ByHashValue<R> {};`.
template <class Record>
struct ByHashValue {
  std::size_t operator()(const Record& record) const { return record.hashValue(); }
};

}  // namespace talvik::hashing
