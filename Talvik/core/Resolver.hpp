#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace talvik {

namespace detail {

template <class T>
struct SharedPointee {
  using type = void;
};
template <class T>
struct SharedPointee<std::shared_ptr<T>> {
  using type = T;
};

// The type's own name without namespaces or enclosing types, generic
// arguments kept: "talvik::TalvikSDKConfig::FormConfig" gives "FormConfig".
std::string plainTypeName(std::type_index type);
[[noreturn]] void failResolution(std::string_view key, std::string_view problem);

}  // namespace detail

// The process-wide service locator: one shared value per type, keyed by the
// type's plain name. Objects (held by std::shared_ptr) are shared; values are
// stored as copies. Resolving what was never registered is a programming
// error and ends the process with a message that names the key.
class Resolver {
public:
  // The locator of the run (see platform::RunState); the reference lasts
  // until the run's state is renewed.
  static Resolver& shared();

  // `register` is a keyword, hence the underscore. Replaces an earlier value.
  template <class T>
  void register_(T value) {
    using Pointee = typename detail::SharedPointee<std::decay_t<T>>::type;
    if constexpr (!std::is_void_v<Pointee>) {
      storeEntry(Entry{typeid(Pointee), std::static_pointer_cast<const void>(std::move(value)), true});
    } else {
      storeEntry(Entry{typeid(T), std::make_shared<const T>(std::move(value)), false});
    }
  }

  // T is std::shared_ptr<Object> for objects and the value type for values.
  template <class T>
  T resolve() const {
    using Pointee = typename detail::SharedPointee<T>::type;
    if constexpr (!std::is_void_v<Pointee>) {
      auto entry = find(typeid(Pointee), true);
      return std::const_pointer_cast<Pointee>(std::static_pointer_cast<const Pointee>(entry.value));
    } else {
      auto entry = find(typeid(T), false);
      return *static_cast<const T*>(entry.value.get());
    }
  }

  // The registered object, or null when nothing (or something of another
  // type) is registered under its name: for callers that can do without it.
  template <class T>
  std::shared_ptr<T> resolveOptional() const {
    auto value = findOptional(typeid(T), true);
    return value ? std::const_pointer_cast<T>(std::static_pointer_cast<const T>(value)) : nullptr;
  }

  // The registered value, or nothing.
  template <class T>
  std::optional<T> resolveValueOptional() const {
    auto value = findOptional(typeid(T), false);
    return value ? std::optional<T>(*static_cast<const T*>(value.get())) : std::nullopt;
  }

  static std::string key(std::type_index type) { return detail::plainTypeName(type); }

private:
  struct Entry {
    std::type_index type{typeid(void)};
    std::shared_ptr<const void> value;  // the shared object, or the stored copy
    bool isObject = false;
  };

  void storeEntry(Entry entry);
  Entry find(const std::type_info& type, bool wantsObject) const;
  std::shared_ptr<const void> findOptional(const std::type_info& type, bool wantsObject) const;

  mutable std::mutex mutex_;
  std::map<std::string, Entry> dependencies_;
};

// Resolves its value once, when it is created, and keeps it.
template <class T>
struct Injected {
  T wrappedValue;
  Injected() : wrappedValue(Resolver::shared().resolve<T>()) {}
};

}  // namespace talvik
