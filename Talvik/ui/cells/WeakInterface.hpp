#pragma once

#include <memory>

#include "platform/graphics/Object.hpp"

namespace talvik {

// A weak link to an interface a toolkit object implements, valid exactly as
// long as the object lives. Usable while the object is being built, before
// any shared owner exists.
template <class Interface>
std::weak_ptr<Interface> weakInterface(const ui::Object& owner, Interface* implementation) {
  return std::shared_ptr<Interface>(owner.lifetime().lock(), implementation);
}

}  // namespace talvik
