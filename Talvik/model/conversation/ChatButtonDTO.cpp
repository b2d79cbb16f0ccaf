/*
 * Reads a button from its wire record, prints that record for the log and converts it to a
 * ChatButton. One field table drives both decoding and printing, and one template converts both a
 * record that is kept and one that is handed over.
 */
#include "Talvik/model/conversation/ChatButtonDTO.hpp"

#include "Talvik/model/FieldTable.hpp"
#include "Talvik/model/conversation/AnyDecodable.hpp"

#include <utility>

namespace talvik {

namespace {

// Any JSON value decodes as AnyDecodable; only an object becomes the context.
struct ContextCoding {
  static std::optional<ButtonContext> decode(const platform::coding::Decoder& value) {
    if (value.isAbsent() || !value.json().is_object()) return std::nullopt;
    ButtonContext entries;
    // The end hint makes insertion cheap when keys arrive in ascending order; any other order
    // still gives a correct map. A repeated key keeps its first value.
    value.forEachMember([&](const std::string& key, const platform::coding::Decoder& member) {
      entries.emplace_hint(entries.end(), key, AnyDecodable::dynamicValue(member.json()));
    });
    return entries;
  }
};

constexpr auto wireFields = fields::table<ChatButtonDTO>(
    fields::field("id", &ChatButtonDTO::id), fields::field("button_type", &ChatButtonDTO::buttonType),
    fields::field("label", &ChatButtonDTO::label), fields::field("value", &ChatButtonDTO::value),
    fields::field("index", &ChatButtonDTO::index).printedAs<fields::DefaultWhenAbsent>(),
    fields::field<ContextCoding>("context", &ChatButtonDTO::context));

// `Record` is a ChatButtonDTO to take from or a const one to copy.
template <class Record>
ChatButton chatButtonFrom(Record&& dto) {
  // Forwarding dto more than once works because each use takes a different member. From a
  // handed-over record only id, label, value and context are moved.
  return {
      .id = std::forward<Record>(dto).id,
      .type = platform::coding::fromRawValueOrUnknown<ButtonType>(dto.buttonType.value_or("")),
      .label = std::forward<Record>(dto).label,
      .value = std::forward<Record>(dto).value,
      .index = dto.index,
      .hasBeenSelected = false,
      .context = std::forward<Record>(dto).context,
  };
}

}  // namespace

ChatButtonDTO ChatButtonDTO::decode(const platform::coding::Decoder& d) { return wireFields.decode(d); }

ChatButton ChatButtonDTO::toChatButton() const& { return chatButtonFrom(*this); }

ChatButton ChatButtonDTO::toChatButton() && { return chatButtonFrom(std::move(*this)); }

std::string ChatButtonDTO::description() const { return wireFields.describe(*this, "ChatButtonDTO"); }

}  // namespace talvik
