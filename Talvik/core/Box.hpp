#pragma once

#include <functional>

namespace talvik {

// A value with a listener.
template <class T>
struct Box {
  T value;
  std::function<void(const T&)> listener;
};

}  // namespace talvik
