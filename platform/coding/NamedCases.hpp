#pragma once

#include "platform/coding/RawValues.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace platform::coding {

// How a case name is written on the wire when the list gives no wire text of its own.
enum class WireSpelling {
  asNamed,    // quickReply
  snakeCase,  // quick_reply
  upperCase,  // QUICKREPLY
};

// A string literal usable as a template argument.
template <std::size_t N>
struct CaseList {
  char text[N]{};
  constexpr CaseList(const char (&literal)[N]) { std::copy_n(literal, N, text); }  // NOLINT: made from literals
  constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace named_cases {

constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr char toLower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char toUpper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// Splits at spaces; words are `name` or `name=wireText`.
struct Words {
  std::string_view rest;

  constexpr bool next(std::string_view& name, std::string_view& wire) {
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    if (rest.empty()) return false;
    const auto word = rest.substr(0, rest.find(' '));
    rest.remove_prefix(word.size());
    const auto equals = word.find('=');
    name = word.substr(0, equals);
    wire = equals == std::string_view::npos ? std::string_view{} : word.substr(equals + 1);
    return true;
  }
};

constexpr std::size_t countWords(std::string_view list) {
  std::size_t count = 0;
  std::string_view name, wire;
  for (Words words{list}; words.next(name, wire);) ++count;
  return count;
}

// Appends `name` spelled by the rule; returns the new end.
constexpr std::size_t spell(std::string_view name, WireSpelling spelling, char* out, std::size_t at) {
  for (const char c : name) {
    if (spelling == WireSpelling::snakeCase && isUpper(c)) out[at++] = '_';
    out[at++] = spelling == WireSpelling::upperCase ? toUpper(c) : spelling == WireSpelling::snakeCase ? toLower(c) : c;
  }
  return at;
}

constexpr std::size_t spelledLength(std::string_view name, WireSpelling spelling) {
  if (spelling != WireSpelling::snakeCase) return name.size();
  return name.size() + static_cast<std::size_t>(std::count_if(name.begin(), name.end(), isUpper));
}

// The spelled wire texts of the words without one of their own, back to back.
template <std::size_t Size>
constexpr std::array<char, Size> spellAll(std::string_view list, WireSpelling spelling) {
  std::array<char, Size> out{};
  std::size_t at = 0;
  std::string_view name, wire;
  for (Words words{list}; words.next(name, wire);) {
    if (wire.empty()) at = spell(name, spelling, out.data(), at);
  }
  return out;
}

template <class E, std::size_t Count>
constexpr std::array<RawValue<E>, Count> table(std::string_view list, WireSpelling spelling, const char* spelled) {
  std::array<RawValue<E>, Count> entries{};
  std::size_t index = 0;
  std::string_view name, wire;
  for (Words words{list}; words.next(name, wire); ++index) {
    if (wire.empty()) {
      wire = {spelled, spelledLength(name, spelling)};
      spelled += wire.size();
    }
    entries[index] = {static_cast<E>(index), wire, name};
  }
  return entries;
}

}  // namespace named_cases

// The raw-value table of an enumeration whose cases are listed in declaration
// order, each wire text following `spelling` unless written as `name=wireText`.
template <class E, CaseList cases, WireSpelling spelling>
struct NamedCases {
private:
  // Snake case at most doubles a name.
  static constexpr auto spelled = named_cases::spellAll<2 * sizeof(cases.text)>(cases.view(), spelling);

public:
  static constexpr auto table =
      named_cases::table<E, named_cases::countWords(cases.view())>(cases.view(), spelling, spelled.data());
};

}  // namespace platform::coding
