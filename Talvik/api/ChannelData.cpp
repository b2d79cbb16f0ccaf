#include "Talvik/api/ChannelData.hpp"

#include <atomic>
#include <mutex>

#include "platform/foundation/Immortal.hpp"

namespace talvik {

// A flag and a lock rather than std::call_once: glibc's call_once wakes
// waiters with a system call even when there are none, once per frame.
struct ChannelData::State {
  // The members are freed in place first: nlohmann would move them all to a
  // list of their own, allocated for the purpose, before freeing them.
  ~State() {
    if (json.is_object()) json.get_ref<nlohmann::json::object_t&>().clear();
  }

  nlohmann::json json;
  mutable std::mutex decoding;
  mutable std::atomic<bool> decoded{false};
  mutable Members members;
};

std::shared_ptr<const ChannelData::State> ChannelData::decodedState(Members members) {
  auto state = std::make_shared<ChannelData::State>();
  state->json = CustomDecodableType::dictionary(members).json();
  state->members = std::move(members);
  state->decoded.store(true, std::memory_order_release);
  return state;
}

// Every frame starts with empty data: they all share one.
ChannelData::ChannelData() {
  static const platform::Immortal<std::shared_ptr<const State>> empty(decodedState({}));
  state_ = *empty;
}

ChannelData::ChannelData(Members members) : state_(decodedState(std::move(members))) {}

ChannelData ChannelData::fromJSON(nlohmann::json object) {
  auto state = std::make_shared<State>();
  state->json = std::move(object);
  return ChannelData(std::shared_ptr<const State>(std::move(state)));
}

const nlohmann::json& ChannelData::json() const { return state_->json; }

const ChannelData::Members& ChannelData::members() const {
  if (state_->decoded.load(std::memory_order_acquire)) return state_->members;
  std::lock_guard lock(state_->decoding);
  if (!state_->decoded.load(std::memory_order_relaxed)) {
    for (const auto& [name, value] : state_->json.items()) {
      state_->members.emplace_hint(state_->members.end(), name, CustomDecodableType::decode(value));
    }
    state_->decoded.store(true, std::memory_order_release);
  }
  return state_->members;
}

}  // namespace talvik
