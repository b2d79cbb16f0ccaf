#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What the host application says about itself. A value it has not given, or
// one that cannot travel in a header field, reads "unknown".
struct HostApplicationInfo {
  std::string name = "unknown";
  std::string package = "unknown";  // reverse-DNS identifier, e.g. "com.example.shop"
  std::string version = "unknown";
  std::string versionCode = "unknown";

  friend bool operator==(const HostApplicationInfo&, const HostApplicationInfo&) = default;
};

// The host application and the installation the library runs in. What the
// host set and the identifier held in memory last for the run (see RunState);
// the stored identifier stays.
class HostApplication {
public:
  static HostApplicationInfo info();
  static void setInfo(HostApplicationInfo info);

  // Identifies this installation to the backend: an upper-case UUID made on
  // first use and kept in the data directory, so it stays the same from run
  // to run; processes of the host that start together send the same one.
  // When it cannot be stored it still stays the same for this process. A
  // stored one that cannot be read for a moment (no free descriptor, say) is
  // kept: the call answers a new random one, not kept, and the next call
  // reads the file again.
  static std::string deviceIdentifier();
  // The host's own identifier in place of the generated one, kept the same
  // way. Refused when empty, longer than 256 characters or holding control
  // characters.
  static bool setDeviceIdentifier(std::string identifier);

  // Moves on whenever what info() or deviceIdentifier() answer may change, so
  // values made from them can be kept until then.
  static std::uint64_t revision();
};

}  // namespace platform
