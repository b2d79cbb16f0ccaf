#pragma once

#include "json/Number.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace json {

// The null marker: an explicit JSON null.
struct Null {
  friend bool operator==(Null, Null) { return true; }
};

// No value at all, as an empty optional element of a list. Distinct from the
// null marker: the JSON writer refuses it.
struct Absent {
  friend bool operator==(Absent, Absent) { return true; }
};

// An object of a kind that JSON cannot hold (a date, a handle ...).
struct Unsupported {
  std::string typeName;
  friend bool operator==(const Unsupported&, const Unsupported&) = default;
};

// One raw, JSON-shaped object: what the JSON reader produces and the writer
// accepts. Arrays and dictionaries are shared between copies until one of
// them is written, so copying is cheap at any size.
class Object {
public:
  using Array = std::vector<Object>;
  using Dictionary = std::map<std::string, Object, std::less<>>;

  Object() noexcept : storage_(Null{}) {}
  Object(Null) noexcept : storage_(Null{}) {}
  Object(std::nullptr_t) noexcept : storage_(Null{}) {}
  Object(Absent) noexcept : storage_(Absent{}) {}
  Object(Number number) noexcept : storage_(number) {}
  Object(bool value) noexcept : storage_(Number(value)) {}
  template <typename T>
  requires(std::is_arithmetic_v<T> && !std::same_as<T, bool> && !std::same_as<T, long double>) Object(T value)
  noexcept : storage_(Number(value)) {}
  Object(std::string text) : storage_(std::move(text)) {}
  Object(std::string_view text) : storage_(std::string(text)) {}
  Object(const char* text) : storage_(std::string(text)) {}
  Object(Array array) : storage_(std::make_shared<Array>(std::move(array))) {}
  Object(Dictionary dictionary) : storage_(std::make_shared<Dictionary>(std::move(dictionary))) {}
  Object(Unsupported unsupported) : storage_(std::move(unsupported)) {}

  Object(const Object&) = default;
  Object(Object&& other) noexcept : storage_(std::exchange(other.storage_, Null{})) {}
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object();

  bool isNull() const { return std::holds_alternative<Null>(storage_); }
  bool isAbsent() const { return std::holds_alternative<Absent>(storage_); }
  const Number* number() const { return std::get_if<Number>(&storage_); }
  const std::string* string() const { return std::get_if<std::string>(&storage_); }
  const Array* array() const;
  const Dictionary* dictionary() const;
  const Unsupported* unsupported() const { return std::get_if<Unsupported>(&storage_); }

  // Writable access to a container; it is copied first when shared.
  // Precondition: the object holds that kind of container.
  Array& mutableArray();
  Dictionary& mutableDictionary();

  // Deep equality: numbers by value, containers element by element.
  // Works without recursion, so any depth compares safely.
  friend bool operator==(const Object& a, const Object& b);

private:
  using SharedArray = std::shared_ptr<Array>;
  using SharedDictionary = std::shared_ptr<Dictionary>;
  using Storage = std::variant<Null, Absent, Number, std::string, SharedArray, SharedDictionary, Unsupported>;

  // Takes the children of a container only this object holds, so that
  // destroying a deeply nested value never recurses.
  void moveChildrenOfUniqueContainer(std::vector<Object>& into);
  void releaseIteratively();

  Storage storage_;
};

}  // namespace json
