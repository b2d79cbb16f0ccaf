#pragma once

namespace ui {

// `default_` stands for the platform's "default" (a keyword here).
enum class KeyboardType {
  default_,
  asciiCapable,
  numbersAndPunctuation,
  URL,
  numberPad,
  phonePad,
  namePhonePad,
  emailAddress,
  decimalPad,
  twitter,
  webSearch
};
enum class ReturnKeyType { default_, go, next, search, send, done };
enum class TextContentType {
  none,
  emailAddress,
  password,
  newPassword,
  username,
  oneTimeCode,
  telephoneNumber,
  URL,
  name
};
enum class AutocapitalizationType { none, words, sentences, allCharacters };

}  // namespace ui
