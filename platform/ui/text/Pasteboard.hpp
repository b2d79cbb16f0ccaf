#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"

namespace ui {

class Image;

// The copy-and-paste store, in memory. Every write counts as a change.
class Pasteboard {
public:
  static Pasteboard& general();

  std::optional<std::string> string() const;
  // Nothing clears the text.
  void setString(std::optional<std::string> text);
  std::optional<platform::URL> url() const;
  void setURL(std::optional<platform::URL> url);
  std::shared_ptr<Image> image() const;
  void setImage(std::shared_ptr<Image> image);
  bool hasStrings() const { return string().has_value(); }
  long changeCount() const;
  void reset();

private:
  Pasteboard() = default;

  template <class T>
  T read(const T& item) const {
    std::lock_guard lock(mutex_);
    return item;
  }
  // Every write counts as a change, as on the device.
  template <class T>
  void write(T& item, T value) {
    std::lock_guard lock(mutex_);
    item = std::move(value);
    ++changes_;
  }

  mutable std::mutex mutex_;
  std::optional<std::string> string_;
  std::optional<platform::URL> url_;
  std::shared_ptr<Image> image_;
  long changes_ = 0;
};

}  // namespace ui
