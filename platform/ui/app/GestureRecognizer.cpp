/*
 * Keeps weakly held targets and plain closures in one ordered list and calls through it each time
 * a gesture is fired.
 */
#include "platform/ui/app/GestureRecognizer.hpp"

#include <algorithm>

#include "platform/ui/app/View.hpp"

namespace ui {

std::shared_ptr<View> GestureRecognizer::viewShared() const { return view_.lock(); }

void GestureRecognizer::addEntry(const std::shared_ptr<void>& target, Handler invoke) {
  if (!target) return;
  entries_.push_back({target.get(), target, false, std::move(invoke)});
}

void GestureRecognizer::addAction(Handler handler) {
  if (handler) entries_.push_back({nullptr, {}, true, std::move(handler)});
}

void GestureRecognizer::removeTarget(const void* target) {
  std::erase_if(entries_, [target](const Entry& entry) { return target == nullptr || entry.target == target; });
}

std::size_t GestureRecognizer::targetCount() const {
  return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) {
    return entry.isClosure || !entry.lifetime.expired();
  }));
}

void GestureRecognizer::fire(GestureRecognizerState state) {
  if (!enabled_) return;
  // A handler may drop the last outside handle to this recognizer, so a reference is held here
  // until the loop ends.
  auto keepAlive = sharedAs<GestureRecognizer>();
  state_ = state;
  // Looping over a copy lets handlers add or remove entries; changes take effect at the next
  // fire().
  auto entries = entries_;
  for (auto& entry : entries) {
    if (entry.isClosure || !entry.lifetime.expired()) entry.invoke(*this);
  }
}

}  // namespace ui
