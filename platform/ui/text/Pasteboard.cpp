/*
 * Passes text, link and image through the locked read and write helpers, so a setter bumps the
 * change count even when it stores nothing. The three values are independent: setting one leaves
 * the others alone.
 */
#include "platform/ui/text/Pasteboard.hpp"

#include "platform/graphics/Image.hpp"

namespace ui {

Pasteboard& Pasteboard::general() {
  static Pasteboard* pasteboard = new Pasteboard();  // lives as long as the process
  return *pasteboard;
}

std::optional<std::string> Pasteboard::string() const { return read(string_); }

void Pasteboard::setString(std::optional<std::string> text) { write(string_, std::move(text)); }

std::optional<platform::URL> Pasteboard::url() const { return read(url_); }

void Pasteboard::setURL(std::optional<platform::URL> url) { write(url_, std::move(url)); }

std::shared_ptr<Image> Pasteboard::image() const { return read(image_); }

void Pasteboard::setImage(std::shared_ptr<Image> image) { write(image_, std::move(image)); }

long Pasteboard::changeCount() const { return read(changes_); }

void Pasteboard::reset() {
  // One lock covers the whole reset, so no reader meets a half-cleared store.
  std::lock_guard lock(mutex_);
  string_.reset();
  url_.reset();
  image_.reset();
  changes_ = 0;
}

}  // namespace ui
