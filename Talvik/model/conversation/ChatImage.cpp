/*
 * Hashes a carousel image over the same five fields its equality compares.
 */
#include "Talvik/model/conversation/ChatImage.hpp"

#include "Talvik/model/settings/Hashing.hpp"

namespace talvik {

std::size_t ChatImage::hashValue() const { return hashing::hashFields(imageURL, title, description, altText, linkURL); }

}  // namespace talvik
