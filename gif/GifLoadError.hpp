#pragma once

#include <string>
#include <variant>

#include "gif/GifParseError.hpp"
#include "platform/net/http/NetworkError.hpp"

namespace gif {

// Downloaded bytes that make no image source: not a picture, or one beyond
// the image source's size and frame limits.
enum class GifDataError { invalidData };

// Why a GIF load by URL failed: the transfer, the GIF's frame metadata, or
// bytes that are no picture.
using GifLoadError = std::variant<platform::net::NetworkError, GifParseError, GifDataError>;

std::string localizedDescription(const GifLoadError& error);

}  // namespace gif
