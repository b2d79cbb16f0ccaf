#include "Talvik/api/ChannelData.hpp"

#include <mutex>

namespace talvik {

struct ChannelData::State {
  nlohmann::json json;
  mutable std::once_flag decoded;
  mutable Members members;
};

ChannelData::ChannelData() : ChannelData(Members{}) {}

ChannelData::ChannelData(Members members) {
  auto state = std::make_shared<State>();
  state->json = CustomDecodableType::dictionary(members).json();
  std::call_once(state->decoded, [&] { state->members = std::move(members); });
  state_ = std::move(state);
}

ChannelData ChannelData::fromJSON(nlohmann::json object) {
  auto state = std::make_shared<State>();
  state->json = std::move(object);
  return ChannelData(std::shared_ptr<const State>(std::move(state)));
}

const nlohmann::json& ChannelData::json() const { return state_->json; }

const ChannelData::Members& ChannelData::members() const {
  std::call_once(state_->decoded, [this] {
    for (const auto& [name, value] : state_->json.items()) {
      state_->members.emplace_hint(state_->members.end(), name, CustomDecodableType::decode(value));
    }
  });
  return state_->members;
}

}  // namespace talvik
