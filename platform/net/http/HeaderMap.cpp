#include "platform/net/http/HeaderMap.hpp"

#include <algorithm>

namespace platform::net {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

HeaderMap::HeaderMap(std::initializer_list<Entry> entries) {
  for (const auto& [name, value] : entries) set(name, value);
}

void HeaderMap::set(std::string_view name, std::string value) {
  for (auto& entry : entries_) {
    if (equalsIgnoringCase(entry.first, name)) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::string(name), std::move(value));
}

void HeaderMap::add(std::string_view name, std::string_view value) {
  for (auto& entry : entries_) {
    if (equalsIgnoringCase(entry.first, name)) {
      entry.second.append(", ").append(value);
      return;
    }
  }
  entries_.emplace_back(std::string(name), std::string(value));
}

void HeaderMap::remove(std::string_view name) {
  std::erase_if(entries_, [&](const Entry& entry) { return equalsIgnoringCase(entry.first, name); });
}

const std::string* HeaderMap::find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (equalsIgnoringCase(entry.first, name)) return &entry.second;
  }
  return nullptr;
}

std::optional<std::string> HeaderMap::get(std::string_view name) const {
  if (const auto* value = find(name)) return *value;
  return std::nullopt;
}

bool operator==(const HeaderMap& a, const HeaderMap& b) {
  if (a.size() != b.size()) return false;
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
