/*
 * Gives a bad file name one message and every other parse failure another.
 */
#include "gif/GifParseError.hpp"

namespace gif {

std::string localizedDescription(GifParseError error) {
  return error == GifParseError::invalidFilename ? "Invalid file name" : "Invalid gif file ";
}

}  // namespace gif
