/*
 * Hashes a button from its kind's raw text and four of its other fields.
 */
#include "Talvik/model/conversation/ChatButton.hpp"

#include "Talvik/model/settings/Hashing.hpp"

namespace talvik {

std::size_t ChatButton::hashValue() const {
  return hashing::hashFields(id, platform::coding::rawValue(type), label, value, index);
}

}  // namespace talvik
