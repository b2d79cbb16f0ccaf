#pragma once

#include <optional>
#include <string>

namespace talvik {

// One event on a channel: its name, its data (absent when the envelope had
// none) and the channel it came on.
template <class T>
struct GenericPusherEvent {
  std::string event;
  std::optional<T> data;
  std::string channel;

  friend bool operator==(const GenericPusherEvent&, const GenericPusherEvent&) = default;
};

}  // namespace talvik
