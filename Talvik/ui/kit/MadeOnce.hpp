#pragma once

#include <memory>

namespace talvik {

// The view kept in `slot`, made on first use and set up by `setUp`. The slot
// holds the view before `setUp` runs, so the set-up may reach it again.
template <class V, class SetUp>
const std::shared_ptr<V>& madeOnce(std::shared_ptr<V>& slot, SetUp setUp) {
  if (!slot) {
    slot = V::make();
    setUp(*slot);
  }
  return slot;
}

}  // namespace talvik
