/*
 * Carries the bot's appearance as optional texts, with nothing checked or converted on the way in.
 * Code that needs a real colour has to parse the text and handle one that does not parse.
 */
#pragma once

#include "Talvik/model/CoderDeclarations.hpp"

#include <optional>
#include <string>

namespace talvik {

// The bot's colours as hexadecimal texts, kept unvalidated; the last field is an image, not a colour.
struct StyleDTO {
  // An empty optional means no value, which differs from an optional that holds an empty text;
  // test for presence before reading.
  std::optional<std::string> chatLogElements;
  std::optional<std::string> buttonBackground;
  std::optional<std::string> bubbleButtonBackground;
  std::optional<std::string> buttonText;
  std::optional<std::string> background;
  std::optional<std::string> headerBackground;
  std::optional<std::string> headerText;
  std::optional<std::string> inputBackground;
  std::optional<std::string> inputText;
  std::optional<std::string> userMessageBackground;
  std::optional<std::string> userMessageTextColor;
  std::optional<std::string> botMessageBackground;
  std::optional<std::string> botMessageTextColor;
  std::optional<std::string> buttonOutline;
  std::optional<std::string> chatBubbleText;
  std::optional<std::string> globalIconsButtonBackground;
  std::optional<std::string> panelBackground;
  std::optional<std::string> secondaryButtonBackground;
  // Keep this one out of code that treats the members as colours.
  std::optional<std::string> chatBubbleIconAvatarImage;

  static StyleDTO decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const StyleDTO&, const StyleDTO&) = default;
};

}  // namespace talvik
