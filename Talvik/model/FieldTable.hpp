#pragma once

#include "platform/coding/CodingTraits.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Encoder.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

// One table per wire record: each entry names a member and its wire key, and
// the table decodes, encodes and compares the record from that list alone.
namespace talvik::fields {

using platform::coding::Decoder;
using platform::coding::Encoder;

// The coding of a member unless its entry names another: an optional is
// absent when its key is missing or null and left out when absent, a shared
// record is null then and left out when null, anything else is required.
struct Plain {};

// A member with its key. `Coding`, when not Plain, provides
// `static Value decode(const Decoder&)` (handed an absent value when the key
// is missing) and, for records that are written, `static void encode(Encoder&,
// std::string_view key, const Value&)`.
template <class Record, class Member, class Coding = Plain>
struct Field {
  using Value = std::remove_const_t<Member>;

  std::string_view key;
  Member Record::*member;

  // `found` is the member of the object under `key`, when there is one.
  Value read(const Decoder* found, const Decoder& object) const {
    using namespace platform::coding::detail;
    if constexpr (!std::is_same_v<Coding, Plain>) {
      return Coding::decode(found ? *found : object[key]);
    } else if constexpr (IsOptional<Value>::value) {
      return found ? found->template decode<Value>() : std::nullopt;
    } else if constexpr (IsSharedPtr<Value>::value) {
      return found && !found->isNull() ? found->template decode<Value>() : nullptr;
    } else {
      return (found ? *found : object[key]).template decode<Value>();
    }
  }
  void assign(Record& record, const Decoder* found, const Decoder& object) const {
    record.*member = read(found, object);
  }
  void write(Encoder& encoder, const Record& record) const {
    using namespace platform::coding::detail;
    const Value& value = record.*member;
    if constexpr (!std::is_same_v<Coding, Plain>) {
      Coding::encode(encoder, key, value);
    } else if constexpr (IsOptional<Value>::value) {
      encoder.setIfPresent(key, value);
    } else if constexpr (IsSharedPtr<Value>::value) {
      if (value) encoder.set(key, value);
    } else {
      encoder.set(key, value);
    }
  }
  bool equal(const Record& lhs, const Record& rhs) const { return lhs.*member == rhs.*member; }
};

template <class Coding = Plain, class Record, class Member>
constexpr Field<Record, Member, Coding> field(std::string_view key, Member Record::*member) {
  return {key, member};
}

// A key that fills the record its own way, for values spread over several
// members; decoding only.
template <class Record>
struct Reader {
  std::string_view key;
  void (*fill)(Record& record, const Decoder& value);  // handed an absent value when the key is missing

  void assign(Record& record, const Decoder* found, const Decoder& object) const {
    fill(record, found ? *found : object[key]);
  }
};

template <class Record>
constexpr Reader<Record> reader(std::string_view key, void (*fill)(Record&, const Decoder&)) {
  return {key, fill};
}

// Entries are decoded, written and compared in table order, which is also the
// order their errors surface in. The object is walked once rather than
// searched once per key: wide records list far more keys than they carry.
template <class Record, class... Entries>
class FieldTable {
public:
  static constexpr std::size_t size = sizeof...(Entries);

  constexpr explicit FieldTable(Entries... entries) : entries_(entries...) {
    keys_ = std::apply([](const auto&... entry) { return std::array<std::string_view, size>{entry.key...}; },
                       entries_);
    for (std::size_t index = 0; index < size; ++index) byKey_[index] = index;
    std::sort(byKey_.begin(), byKey_.end(), [&](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
    for (std::size_t index = 1; index < size; ++index) {
      if (keys_[byKey_[index - 1]] == keys_[byKey_[index]]) throw "a key is listed twice";
    }
  }

  // Fills every entry of `record` from `object`.
  void decodeInto(const Decoder& object, Record& record) const {
    const Members found = members(object);
    forEach([&](const auto& entry, std::size_t index) { entry.assign(record, pointer(found[index]), object); });
  }

  Record decode(const Decoder& object) const {
    Record record{};
    decodeInto(object, record);
    return record;
  }

  // The entries' values in table order, for records built by a constructor.
  auto values(const Decoder& object) const {
    const Members found = members(object);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      // Braced initialisation reads the entries in order.
      return std::tuple<typename Entries::Value...>{std::get<I>(entries_).read(pointer(found[I]), object)...};
    }(std::index_sequence_for<Entries...>{});
  }

  void encode(Encoder& encoder, const Record& record) const {
    forEach([&](const auto& entry, std::size_t) { entry.write(encoder, record); });
  }

  bool equal(const Record& lhs, const Record& rhs) const {
    return std::apply([&](const auto&... entry) { return (entry.equal(lhs, rhs) && ...); }, entries_);
  }

private:
  using Members = std::array<std::optional<Decoder>, size>;

  static const Decoder* pointer(const std::optional<Decoder>& member) { return member ? &*member : nullptr; }

  // Object members come sorted by key, so one merge pass over the sorted keys pairs them up.
  Members members(const Decoder& object) const {
    Members found{};
    std::size_t next = 0;
    object.forEachMember([&](const std::string& key, const Decoder& member) {
      while (next < size && keys_[byKey_[next]] < key) ++next;
      if (next < size && keys_[byKey_[next]] == key) found[byKey_[next++]].emplace(member);
    });
    return found;
  }

  template <class F>
  void forEach(F&& f) const {
    [&]<std::size_t... I>(std::index_sequence<I...>) { (f(std::get<I>(entries_), I), ...); }
    (std::index_sequence_for<Entries...>{});
  }

  std::tuple<Entries...> entries_;
  std::array<std::string_view, size> keys_{};
  std::array<std::size_t, size> byKey_{};  // entry indexes, sorted by key
};

template <class Record, class... Entries>
constexpr FieldTable<Record, Entries...> table(Entries... entries) {
  return FieldTable<Record, Entries...>(entries...);
}

}  // namespace talvik::fields
