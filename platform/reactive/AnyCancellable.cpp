#include "platform/reactive/AnyCancellable.hpp"

namespace platform::reactive {

AnyCancellable& AnyCancellable::operator=(AnyCancellable&& other) noexcept {
  if (this != &other) {
    cancel();
    cancel_ = std::exchange(other.cancel_, nullptr);
  }
  return *this;
}

void AnyCancellable::cancel() {
  if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
}

void AnyCancellable::store(CancellableSet& set) && { set.insert(std::move(*this)); }

CancellableSet& CancellableSet::operator=(CancellableSet&& other) noexcept {
  if (this != &other) {
    clear();
    items_ = std::move(other.items_);
  }
  return *this;
}

void CancellableSet::insert(AnyCancellable cancellable) { items_.push_back(std::move(cancellable)); }

void CancellableSet::clear() {
  auto items = std::move(items_);
  items_.clear();
  // Cancelled outside our own storage: a cancel may drop the last owner of this set's owner.
  for (auto& item : items) item.cancel();
}

}  // namespace platform::reactive
