/*
 * Builds the body sent for a button press and writes the button's context as JSON. The press is
 * first copied out of the button and its message; encoding then converts the context recursively,
 * value by value. A coding error from deep inside the context is rethrown at each level on its way
 * out, so the place where it arose is kept.
 */
#include "Talvik/model/conversation/ButtonInteractionDTO.hpp"

#include "Talvik/model/conversation/ChatMessage.hpp"

#include <cstdint>
#include <limits>

namespace talvik {

namespace {

using Json = nlohmann::json;

// One context value as the backend reads it. Maps and arrays are written
// element by element; kinds without a JSON form of their own become text.
struct AnyCodable {
  // Only a reference, so the wrapped value must outlive this object; the calls here encode at once
  // and keep nothing.
  const Json& value;

  Json encoded() const {
    switch (value.type()) {
      case Json::value_t::object: {
        Json object = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
          // Each level adds its own key or index: a failure in the third element of "items" passes
          // index 2, then "items", then "context".
          try {
            object[it.key()] = AnyCodable{it.value()}.encoded();
          } catch (const platform::coding::CodingError& error) {
            platform::coding::detail::rethrowUnderKey(error, it.key());
          }
        }
        return object;
      }
      case Json::value_t::array: {
        Json array = Json::array();
        for (std::size_t index = 0; index < value.size(); ++index) {
          try {
            array.push_back(AnyCodable{value[index]}.encoded());
          } catch (const platform::coding::CodingError& error) {
            platform::coding::detail::rethrowUnderIndex(error, index);
          }
        }
        return array;
      }
      case Json::value_t::number_unsigned: {
        const auto number = value.get<Json::number_unsigned_t>();
        if (number <= static_cast<Json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
          return Json(static_cast<std::int64_t>(number));
        }
        // Above 9223372036854775807 the number is sent as its decimal digits in a text, so no
        // digit is lost to rounding.
        return Json(value.dump());
      }
      case Json::value_t::number_float:
        return platform::coding::encodeToJSON(value.get<double>());  // no NaN or infinity in JSON
      case Json::value_t::binary:
      case Json::value_t::discarded: return Json(value.dump());
      default: return value;  // text, integer, boolean, null
    }
  }
};

}  // namespace

void ButtonInteractionDTO::ButtonClickDTO::encode(platform::coding::Encoder& encoder) const {
  encoder.setIfPresent("id", id).set("button_type", buttonType).set("value", value);
  if (context) {
    const Json object = *context;
    // The context is converted before the encoder sees it, so its key has to be added to an error
    // here.
    try {
      encoder.set("context", AnyCodable{object}.encoded());
    } catch (const platform::coding::CodingError& error) {
      platform::coding::detail::rethrowUnderKey(error, "context");
    }
  }
}

// The sender copied here is that of the message holding the button, not whoever pressed it.
ButtonInteractionDTO ButtonInteractionDTO::clicking(const ChatButton& button, const ChatMessage& message) {
  return {
      .button = {.id = button.id,
                 .buttonType = button.type,
                 .value = button.value.value_or(""),
                 .context = button.context},
      .chatMessage = {.id = message.id(), .sender = message.sender},
      .newContext = std::nullopt,
  };
}

}  // namespace talvik
