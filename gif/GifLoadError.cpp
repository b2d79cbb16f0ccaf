/*
 * Turns a failed GIF load into a message, letting network and parse errors supply their own text.
 */
#include "gif/GifLoadError.hpp"

namespace gif {

std::string localizedDescription(const GifLoadError& error) {
  if (const auto* network = std::get_if<platform::net::NetworkError>(&error)) return network->description();
  if (const auto* parse = std::get_if<GifParseError>(&error)) return localizedDescription(*parse);
  return "The data is not a picture";
}

}  // namespace gif
