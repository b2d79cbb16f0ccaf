#pragma once

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/dispatch/MainLoop.hpp"
#include "websocket/WebSocket.hpp"

namespace websocket {

inline void PrintTo(const WebSocketEvent& event, std::ostream* out) { *out << describe(event); }

namespace test {

// Runs the main loop until `done` holds, for at most `seconds`.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 10.0) {
  return platform::dispatch::MainLoop::shared().runUntil(done, seconds);
}

// The events a WebSocket delivered on the main queue, in order.
class EventRecorder {
public:
  void attach(WebSocket& socket) {
    socket.onEvent = [this](const WebSocketEvent& event) { events.push_back(event); };
  }

  template <class Case>
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& e : events) n += e.is<Case>() ? 1 : 0;
    return n;
  }
  template <class Case>
  bool waitFor(std::size_t times = 1, double seconds = 10.0) {
    return waitUntil([&] { return count<Case>() >= times; }, seconds);
  }
  bool waitForCount(std::size_t total, double seconds = 10.0) {
    return waitUntil([&] { return events.size() >= total; }, seconds);
  }
  template <class Case>
  const Case* last() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (auto* c = it->as<Case>()) return c;
    }
    return nullptr;
  }
  // Event names in order, e.g. {"connected", "text(hi)"} without header details.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      out.push_back(e.is<WebSocketEvent::Connected>() ? "connected" : describe(e));
    }
    return out;
  }

  std::vector<WebSocketEvent> events;
};

}  // namespace test
}  // namespace websocket
