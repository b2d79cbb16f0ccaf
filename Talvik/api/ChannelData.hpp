#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Talvik/api/CustomDecodableType.hpp"

namespace talvik {

// The data of one channel event, an object: as read from the frame (what the
// model decodes) and as decoded values by member name, made on first use, as
// most handlers never ask for them. Copies share both; any thread may read.
class ChannelData {
public:
  using Members = CustomDecodableType::Dictionary;

  // No members.
  ChannelData();
  ChannelData(Members members);  // NOLINT: decoded members are channel data
  // `object` must be a JSON object.
  static ChannelData fromJSON(nlohmann::json object);

  const nlohmann::json& json() const;
  const Members& members() const;

  Members::const_iterator find(const std::string& name) const { return members().find(name); }
  Members::const_iterator begin() const { return members().begin(); }
  Members::const_iterator end() const { return members().end(); }
  bool empty() const { return json().empty(); }
  std::size_t size() const { return json().size(); }

  friend bool operator==(const ChannelData& lhs, const ChannelData& rhs) { return lhs.members() == rhs.members(); }
  friend bool operator==(const ChannelData& lhs, const Members& rhs) { return lhs.members() == rhs; }

private:
  struct State;
  static std::shared_ptr<const State> decodedState(Members members);
  explicit ChannelData(std::shared_ptr<const State> state) : state_(std::move(state)) {}

  std::shared_ptr<const State> state_;
};

}  // namespace talvik
