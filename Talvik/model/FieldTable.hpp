#pragma once

#include "platform/coding/CodingTraits.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Description.hpp"
#include "platform/coding/Encoder.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

// One table per wire record: each entry names a member and its wire key, and
// the table decodes, encodes, compares and describes the record from that list
// alone.
namespace talvik::fields {

using platform::coding::Decoder;
using platform::coding::Description;
using platform::coding::Encoder;

// A member's name in descriptions when its entry names none: the wire key in
// lower camel case ("chat_language_code" prints as chatLanguageCode).
inline std::string labelOfKey(std::string_view key) {
  std::string label;
  label.reserve(key.size());
  bool upperNext = false;
  for (const char c : key) {
    if (c == '_' && !label.empty()) {
      upperNext = true;
    } else {
      label += upperNext && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      upperNext = false;
    }
  }
  return label;
}

// Whether `label` is the name an entry with this key and label prints under,
// without building the name: records are described on every event.
constexpr bool isNamed(std::string_view key, std::string_view label, std::string_view name) {
  if (!label.empty()) return label == name;
  std::size_t at = 0;
  bool upperNext = false;
  for (const char c : key) {
    if (c == '_' && at > 0) {
      upperNext = true;
      continue;
    }
    const char expected = upperNext && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (at >= name.size() || name[at++] != expected) return false;
    upperNext = false;
  }
  return at == name.size();
}

// How an entry prints unless its entry names another form: a form is a type
// with `static std::string print(const Value&)`.
struct UsualForm {
  template <class T>
  static std::string print(const T& value) {
    return platform::coding::describe(value);
  }
};
// An absent value prints as its type's default (false, 0, []).
struct DefaultWhenAbsent {
  template <class T>
  static std::string print(const std::optional<T>& value) {
    return platform::coding::describe(value.value_or(T{}));
  }
};
// A present value wrapped: Optional("abc").
struct OptionalForm {
  template <class T>
  static std::string print(const std::optional<T>& value) {
    return platform::coding::optionalForm(value);
  }
};

// The coding of a member unless its entry names another: an optional is
// absent when its key is missing or null and left out when absent, a shared
// record is null then and left out when null, anything else is required.
struct Plain {};

// A member with its key. `Coding`, when not Plain, provides
// `static Value decode(const Decoder&)` (handed an absent value when the key
// is missing) and, for records that are written, `static void encode(Encoder&,
// std::string_view key, const Value&)`.
template <class Record, class Member, class Coding = Plain, class Form = UsualForm>
struct Field {
  using Value = std::remove_const_t<Member>;

  std::string_view key;
  Member Record::*member;
  std::string_view label{};  // empty: labelOfKey(key)

  constexpr Field named(std::string_view name) const {
    Field renamed = *this;
    renamed.label = name;
    return renamed;
  }
  template <class OtherForm>
  constexpr Field<Record, Member, Coding, OtherForm> printedAs() const {
    return {key, member, label};
  }

  bool hasName(std::string_view name) const { return isNamed(key, label, name); }
  void describe(Description& description, const Record& record) const {
    description.line(label.empty() ? labelOfKey(key) : std::string(label), Form::print(record.*member));
  }

  // Whether a missing key leaves the member as a default-made record has it.
  static constexpr bool absentIsDefault =
      std::is_same_v<Coding, Plain> &&
      (platform::coding::detail::IsOptional<Value>::value || platform::coding::detail::IsSharedPtr<Value>::value);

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
    if constexpr (std::is_same_v<Coding, Plain> && std::is_same_v<Value, std::optional<std::string>>) {
      // Straight into the member: the text is moved once rather than through two temporaries.
      if (found && !found->isNull()) {
        (record.*member).emplace(found->template decode<std::string>());
        return;
      }
    }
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

// A line of the description that is not a wire key of its own: a member a
// reader fills, or a value worked out from the record.
template <class Record>
struct Shown {
  std::string_view key{};  // none: never matches a member of the object
  std::string_view label;
  std::string (*print)(const Record& record);

  bool hasName(std::string_view name) const { return label == name; }
  void describe(Description& description, const Record& record) const { description.line(label, print(record)); }
  void assign(Record&, const Decoder*, const Decoder&) const {}
  void write(Encoder&, const Record&) const {}
  bool equal(const Record&, const Record&) const { return true; }
};

template <class Record>
constexpr Shown<Record> shown(std::string_view label, std::string (*print)(const Record&)) {
  return {{}, label, print};
}

// Entries are decoded, written and compared in table order, which is also the
// order their errors surface in. The object is walked once rather than
// searched once per key: wide records list far more keys than they carry.
template <class Record, class... Entries>
class FieldTable {
public:
  static constexpr std::size_t size = sizeof...(Entries);

  constexpr explicit FieldTable(Entries... entries) : entries_(entries...) {
    const auto keys =
        std::apply([](const auto&... entry) { return std::array<std::string_view, size>{entry.key...}; }, entries_);
    for (std::size_t index = 0; index < size; ++index) byKey_[index] = index;
    std::sort(byKey_.begin(), byKey_.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    for (std::size_t index = 0; index < size; ++index) sortedKeys_[index] = keys[byKey_[index]];
    for (std::size_t index = 1; index < size; ++index) {
      if (!sortedKeys_[index].empty() && sortedKeys_[index - 1] == sortedKeys_[index]) throw "a key is listed twice";
    }
  }

  // Fills every entry of `record`, made by default, from `object`.
  void decodeInto(const Decoder& object, Record& record) const {
    const Members found = members(object);
    forEach([&](const auto& entry, std::size_t index) {
      if (!found[index]) {
        // Wide records carry few of their keys; what a missing key gives is already there.
        if constexpr (requires { entry.absentIsDefault; }) {
          if constexpr (std::remove_cvref_t<decltype(entry)>::absentIsDefault) return;
        }
        return entry.assign(record, nullptr, object);
      }
      const Decoder member = object.within(*found[index]);
      entry.assign(record, &member, object);
    });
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
      return std::tuple<typename Entries::Value...>{read(std::get<I>(entries_), found[I], object)...};
    }
    (std::index_sequence_for<Entries...>{});
  }

  void encode(Encoder& encoder, const Record& record) const {
    forEach([&](const auto& entry, std::size_t) { entry.write(encoder, record); });
  }

  bool equal(const Record& lhs, const Record& rhs) const {
    return std::apply([&](const auto&... entry) { return (entry.equal(lhs, rhs) && ...); }, entries_);
  }

  // The log text of `record`: every described entry in table order.
  std::string describe(const Record& record, std::string_view typeName, std::string_view indent = " ") const {
    Description description(typeName, indent);
    forEach([&](const auto& entry, std::size_t) {
      if constexpr (requires { entry.describe(description, record); }) entry.describe(description, record);
    });
    return description.str();
  }

  // The same with the entries in the order of `names`, for records whose log
  // order differs from their decoding order.
  std::string describe(const Record& record, std::string_view typeName, std::span<const std::string_view> names) const {
    Description description(typeName);
    for (const std::string_view name : names) {
      std::apply(
          [&](const auto&... entry) {
            // The first entry of that name prints; the rest are not looked at.
            (void)((describeIfNamed(entry, name, description, record)) || ...);
          },
          entries_);
    }
    return description.str();
  }

private:
  // The value under each entry's key, null when the object has none; a
  // Decoder is made only for the entry reading it.
  using Members = std::array<const nlohmann::json*, size>;

  template <class Entry>
  static auto read(const Entry& entry, const nlohmann::json* found, const Decoder& object) {
    if (!found) return entry.read(nullptr, object);
    const Decoder member = object.within(*found);
    return entry.read(&member, object);
  }

  template <class Entry>
  static bool describeIfNamed(const Entry& entry, std::string_view name, Description& description,
                              const Record& record) {
    if constexpr (requires { entry.hasName(name); }) {
      if (entry.hasName(name)) {
        entry.describe(description, record);
        return true;
      }
    }
    return false;
  }

  // Object members come sorted by key, so one merge pass over the sorted keys
  // pairs them up. The map is walked directly: nlohmann's iterator checks the
  // value's type at every step, and a Decoder per member would only be dropped.
  Members members(const Decoder& object) const {
    const nlohmann::json& node = object.json();
    if (!node.is_object()) object.failTypeMismatch("object");
    Members found{};
    std::size_t next = 0;
    for (const auto& [key, member] : node.get_ref<const nlohmann::json::object_t&>()) {
      int order = -1;
      while (next < size && (order = compareKeys(sortedKeys_[next], key)) < 0) ++next;
      if (order == 0) found[byKey_[next++]] = &member;
    }
    return found;
  }

  // The order of std::string keys; most keys differ in their first byte, which
  // is compared here rather than in a call.
  static int compareKeys(std::string_view lhs, std::string_view rhs) noexcept {
    if (!lhs.empty() && !rhs.empty() && lhs.front() != rhs.front()) {
      return static_cast<unsigned char>(lhs.front()) < static_cast<unsigned char>(rhs.front()) ? -1 : 1;
    }
    return lhs.compare(rhs);
  }

  template <class F>
  void forEach(F&& f) const {
    [&]<std::size_t... I>(std::index_sequence<I...>) { (f(std::get<I>(entries_), I), ...); }
    (std::index_sequence_for<Entries...>{});
  }

  std::tuple<Entries...> entries_;
  std::array<std::string_view, size> sortedKeys_{};
  std::array<std::size_t, size> byKey_{};  // the entry index of each of sortedKeys_
};

template <class Record, class... Entries>
constexpr FieldTable<Record, Entries...> table(Entries... entries) {
  return FieldTable<Record, Entries...>(entries...);
}

}  // namespace talvik::fields
