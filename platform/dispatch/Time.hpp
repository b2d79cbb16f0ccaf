#pragma once

#include <chrono>
#include <cstdint>

namespace platform::dispatch {

// Durations and instants of the dispatch clock, in nanoseconds. Instants count
// from the clock's origin: process start for the real clock, zero for a virtual one.
using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::nanoseconds;

constexpr Duration seconds(double value) { return Duration(static_cast<std::int64_t>(value * 1e9)); }

constexpr double toSeconds(Duration value) { return static_cast<double>(value.count()) / 1e9; }

}  // namespace platform::dispatch
