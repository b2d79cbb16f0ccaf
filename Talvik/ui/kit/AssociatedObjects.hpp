#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Object.hpp"

namespace talvik {

// Values the kit keeps on toolkit objects it does not own (the closure
// handlers of a control, the address an image view waits for). A value lives
// as long as its object, or until it is replaced or removed.
class AssociatedObjects {
public:
  static std::shared_ptr<void> get(const ui::Object& owner, const std::string& key);
  template <class T>
  static std::shared_ptr<T> get(const ui::Object& owner, const std::string& key) {
    return std::static_pointer_cast<T>(get(owner, key));
  }
  // A null value removes the entry.
  static void set(const ui::Object& owner, const std::string& key, std::shared_ptr<void> value);

  AssociatedObjects() = delete;
};

}  // namespace talvik
