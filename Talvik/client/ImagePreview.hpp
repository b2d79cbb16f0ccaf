#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "Talvik/model/conversation/ChatImage.hpp"

namespace talvik {

// What the image preview shows: an image of a message, or encoded image bytes
// already in memory.
struct ImagePreview {
  using Data = std::vector<std::uint8_t>;

  std::variant<ChatImage, Data> value;

  static ImagePreview chatImage(ChatImage image) { return {std::move(image)}; }
  static ImagePreview data(Data bytes) { return {std::move(bytes)}; }

  const ChatImage* chatImageIfAny() const { return std::get_if<ChatImage>(&value); }
  const Data* dataIfAny() const { return std::get_if<Data>(&value); }

  friend bool operator==(const ImagePreview&, const ImagePreview&) = default;
};

}  // namespace talvik
