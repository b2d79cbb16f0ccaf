/*
 * Logs present and close requests under one mutex, which guards the log and the shown flag
 * together so that they change as one.
 */
#include "Talvik/client/HeadlessChatPresentation.hpp"

namespace talvik {

void HeadlessChatPresentation::presentChat(BehaviorTypeEnum behaviorType) {
  std::lock_guard lock(mutex_);
  requests_.push_back(behaviorType == BehaviorTypeEnum::web ? Request::presentWeb : Request::presentNative);
  isPresenting_ = true;
}

void HeadlessChatPresentation::closeChat() {
  std::lock_guard lock(mutex_);
  // A close with no chat shown leaves no entry, so two closes in a row log one.
  if (!isPresenting_) return;
  requests_.push_back(Request::close);
  isPresenting_ = false;
}

std::vector<HeadlessChatPresentation::Request> HeadlessChatPresentation::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool HeadlessChatPresentation::isPresenting() const {
  std::lock_guard lock(mutex_);
  return isPresenting_;
}

}  // namespace talvik
