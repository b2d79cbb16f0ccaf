#pragma once

#include <string>
#include <variant>

#include "platform/reactive/CurrentValueSubject.hpp"

namespace talvik {

// Starts an action each time `publisher` holds `matchValue`, until a run has finished.
template <class T>
struct ActionPerformDynamicTypeEnum {
  struct Bond {
    platform::reactive::CurrentValueSubject<T> publisher;
    T matchValue;
  };
  Bond bond;

  static ActionPerformDynamicTypeEnum makeBond(platform::reactive::CurrentValueSubject<T> publisher, T matchValue) {
    return {Bond{std::move(publisher), std::move(matchValue)}};
  }
};

// How an action is started.
struct ActionPerformEnum {
  struct Every {
    double seconds;  // first run at once
  };
  struct DynamicBool {
    ActionPerformDynamicTypeEnum<bool> value;
  };
  struct DynamicInt {
    ActionPerformDynamicTypeEnum<int> value;
  };
  struct DynamicString {
    ActionPerformDynamicTypeEnum<std::string> value;
  };
  struct Now {};
  struct Enqueue {};  // in arrival order, one after the other

  std::variant<Every, DynamicBool, DynamicInt, DynamicString, Now, Enqueue> rule;

  static ActionPerformEnum every(double seconds) { return {Every{seconds}}; }
  static ActionPerformEnum dynamicBool(ActionPerformDynamicTypeEnum<bool> value) {
    return {DynamicBool{std::move(value)}};
  }
  static ActionPerformEnum dynamicInt(ActionPerformDynamicTypeEnum<int> value) {
    return {DynamicInt{std::move(value)}};
  }
  static ActionPerformEnum dynamicString(ActionPerformDynamicTypeEnum<std::string> value) {
    return {DynamicString{std::move(value)}};
  }
  static ActionPerformEnum now() { return {Now{}}; }
  static ActionPerformEnum enqueue() { return {Enqueue{}}; }
};

}  // namespace talvik
