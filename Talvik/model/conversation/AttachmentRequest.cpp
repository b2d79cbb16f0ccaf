/*
 * Hashes a picked file over its whole payload, filename and format, so the cost grows with the
 * payload.
 */
#include "Talvik/model/conversation/AttachmentRequest.hpp"

#include "Talvik/model/settings/Hashing.hpp"

#include <string_view>

namespace talvik {

std::size_t AttachmentRequest::hashValue() const {
  // Views the payload's bytes in place, without copying them.
  const std::string_view bytes(reinterpret_cast<const char*>(payload.data()), payload.size());
  return hashing::hashFields(bytes, filename, platform::coding::rawValue(format));
}

}  // namespace talvik
