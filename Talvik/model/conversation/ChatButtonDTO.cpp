#include "Talvik/model/conversation/ChatButtonDTO.hpp"

#include "Talvik/model/conversation/AnyDecodable.hpp"

namespace talvik {

ChatButtonDTO ChatButtonDTO::decode(const platform::coding::Decoder& d) {
  ChatButtonDTO button{
      .id = d.optional<std::string>("id"),
      .buttonType = d.optional<std::string>("button_type"),
      .label = d.required<std::string>("label"),
      .value = d.optional<std::string>("value"),
      .index = d.optional<std::int64_t>("index"),
      .context = std::nullopt,
  };
  // Any JSON value decodes as AnyDecodable; only an object becomes the context.
  if (const auto context = d["context"]; !context.isAbsent() && context.json().is_object()) {
    ButtonContext entries;
    context.forEachMember([&](const std::string& key, const platform::coding::Decoder& member) {
      entries.emplace_hint(entries.end(), key, AnyDecodable::dynamicValue(member.json()));
    });
    button.context = std::move(entries);
  }
  return button;
}

ChatButton ChatButtonDTO::toChatButton() const {
  return {
      .id = id,
      .type = platform::coding::fromRawValueOrUnknown<ButtonType>(buttonType.value_or("")),
      .label = label,
      .value = value,
      .index = index,
      .hasBeenSelected = false,
      .context = context,
  };
}

std::string ChatButtonDTO::description() const {
  return platform::coding::Description("ChatButtonDTO")
      .field("id", id)
      .field("buttonType", buttonType)
      .field("label", label)
      .field("value", value)
      .field("index", index.value_or(0))
      .field("context", context)
      .str();
}

}  // namespace talvik
