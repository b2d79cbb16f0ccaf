#pragma once

#include "Talvik/model/conversation/MessageKinds.hpp"
#include "Talvik/model/settings/Hashing.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace talvik {

// Free-form context of a button: any JSON value under each key.
using ButtonContext = std::map<std::string, nlohmann::json>;

// One button of a message.
struct ChatButton {
  std::optional<std::string> id{};
  ButtonType type = ButtonType::unknown;
  std::string label{};
  std::optional<std::string> value{};
  std::optional<std::int64_t> index{};
  bool hasBeenSelected = false;
  // Sent back with a click; never compared or hashed.
  std::optional<ButtonContext> context{};

  // Everything but the context.
  friend bool operator==(const ChatButton& lhs, const ChatButton& rhs) {
    return lhs.id == rhs.id && lhs.type == rhs.type && lhs.label == rhs.label && lhs.value == rhs.value &&
           lhs.index == rhs.index && lhs.hasBeenSelected == rhs.hasBeenSelected;
  }
  // Neither hasBeenSelected nor the context: a button keeps its hash when it is selected.
  std::size_t hashValue() const;
};

}  // namespace talvik

template <>
struct std::hash<talvik::ChatButton> : talvik::hashing::ByHashValue<talvik::ChatButton> {};
