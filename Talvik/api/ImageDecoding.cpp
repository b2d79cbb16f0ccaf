/*
 * Passes the fetched bytes to the toolkit's own image loader.
 */
#include "Talvik/api/ImageDecoding.hpp"

#include "platform/graphics/Image.hpp"

namespace talvik {

std::shared_ptr<ui::Image> BitmapImageDecoding::bitmapImage(const Data& data) { return ui::Image::fromData(data); }

}  // namespace talvik
