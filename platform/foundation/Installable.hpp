#pragma once

#include <memory>
#include <utility>

#include "platform/foundation/Slot.hpp"

namespace platform {

// The process-wide instance of an interface: the host's or a test's once one
// is installed, else the one `Interface::makeDefault()` makes on first use.
template <class Interface>
class Installable {
public:
  static std::shared_ptr<Interface> shared() { return slot().getOrMake(&Interface::makeDefault); }
  // An empty pointer restores the default.
  static void setShared(std::shared_ptr<Interface> instance) { slot().set(std::move(instance)); }

private:
  static Slot<std::shared_ptr<Interface>>& slot() {
    static Slot<std::shared_ptr<Interface>> installed;
    return installed;
  }
};

}  // namespace platform
