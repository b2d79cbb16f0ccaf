/*
 * Copies a button into its host form, with the type as raw text.
 */
#include "Talvik/model/conversation/ExternalChatButton.hpp"

namespace talvik {

ExternalChatButton ExternalChatButton::from(const ChatButton& button) {
  // Values are matched by position, so keep the struct's member order.
  return {button.id,    std::string(platform::coding::rawValue(button.type)),
          button.label, button.value,
          button.index, button.hasBeenSelected};
}

}  // namespace talvik
