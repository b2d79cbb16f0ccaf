#pragma once

#include <memory>
#include <type_traits>

namespace ui {

// Base of the toolkit's reference objects. Besides shared ownership it carries
// a lifetime token, so back links can be taken while an object is still being
// built (views set up their subviews and constraints in their constructors,
// before any shared_ptr owns them).
class Object : public std::enable_shared_from_this<Object> {
public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // Expires exactly when the object is destroyed.
  std::weak_ptr<void> lifetime() const { return lifetime_; }

  template <class T>
  std::shared_ptr<T> sharedAs() {
    return std::dynamic_pointer_cast<T>(weak_from_this().lock());
  }
  template <class T>
  std::shared_ptr<const T> sharedAs() const {
    return std::dynamic_pointer_cast<const T>(weak_from_this().lock());
  }

private:
  std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

// State that another layer keeps on a toolkit object (the animated-image
// support keeps its timing on images and its playback on image views).
// Owners downcast to their own type.
class AttachedState {
public:
  virtual ~AttachedState() = default;
};

// A non-owning link to an Object that reads as null once the object is gone.
template <class T>
class Weak {
public:
  Weak() = default;
  Weak(std::nullptr_t) {}
  Weak(T* object) : ptr_(object) {
    if (object) lifetime_ = object->lifetime();
  }
  Weak(const std::shared_ptr<T>& object) : Weak(object.get()) {}
  // For interfaces that are not Objects themselves: the link expires with
  // `lifetime` (the implementing object's token or owner).
  Weak(T* object, std::weak_ptr<void> lifetime) : ptr_(object), lifetime_(std::move(lifetime)) {}

  T* get() const { return ptr_ && !lifetime_.expired() ? ptr_ : nullptr; }
  // Shared ownership of the object, or null when it is gone or not yet owned.
  std::shared_ptr<T> lock() const {
    T* object = get();
    if (!object) return nullptr;
    auto owner = object->weak_from_this().lock();
    if (!owner) return nullptr;
    return std::shared_ptr<T>(owner, object);
  }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const T* other) const { return get() == other; }
  T* operator->() const { return get(); }

private:
  T* ptr_ = nullptr;
  std::weak_ptr<void> lifetime_;
};

// Bit operations for option sets declared as enum classes.
template <class E>
struct IsOptionSet : std::false_type {};

template <class E>
requires IsOptionSet<E>::value constexpr E operator|(E l, E r) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(l) | static_cast<U>(r));
}
template <class E>
requires IsOptionSet<E>::value constexpr E operator&(E l, E r) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(l) & static_cast<U>(r));
}
template <class E>
requires IsOptionSet<E>::value constexpr E& operator|=(E& l, E r) { return l = l | r; }
template <class E>
requires IsOptionSet<E>::value constexpr bool contains(E set, E member) {
  return (set & member) == member && static_cast<std::underlying_type_t<E>>(member) != 0;
}
template <class E>
requires IsOptionSet<E>::value constexpr bool intersects(E l, E r) {
  return static_cast<std::underlying_type_t<E>>(l & r) != 0;
}

}  // namespace ui
