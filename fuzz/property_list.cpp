// Feeds arbitrary bytes to the property-list reader (XML and binary) and
// writes what it read back as XML.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/plist/PropertyList.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = platform::plist::parse(std::span<const std::uint8_t>(data, size));
  if (!value) return 0;
  (void)platform::plist::toXML(*value);
  return 0;
}
