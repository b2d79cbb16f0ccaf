/*
 * An in-memory clipboard for the process, with separate slots for text, URL and image under one
 * mutex. Writing one slot leaves the others alone, and each write raises the change count, even
 * when it stores the same or an empty value.
 */
#include "platform/ui/Pasteboard.hpp"

#include "platform/graphics/Image.hpp"

namespace ui {

Pasteboard& Pasteboard::general() {
  static Pasteboard* pasteboard = new Pasteboard();  // lives as long as the process
  return *pasteboard;
}

std::optional<std::string> Pasteboard::string() const {
  std::lock_guard lock(mutex_);
  return string_;
}

void Pasteboard::setString(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  string_ = std::move(text);
  ++changes_;
}

std::optional<platform::URL> Pasteboard::url() const {
  std::lock_guard lock(mutex_);
  return url_;
}

void Pasteboard::setURL(std::optional<platform::URL> url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
  ++changes_;
}

std::shared_ptr<Image> Pasteboard::image() const {
  std::lock_guard lock(mutex_);
  return image_;
}

void Pasteboard::setImage(std::shared_ptr<Image> image) {
  std::lock_guard lock(mutex_);
  image_ = std::move(image);
  ++changes_;
}

long Pasteboard::changeCount() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

void Pasteboard::reset() {
  std::lock_guard lock(mutex_);
  string_.reset();
  url_.reset();
  image_.reset();
  // Counting starts over, so a count noted before a reset says nothing about changes after it.
  changes_ = 0;
}

}  // namespace ui
