/*
 * Holds a carousel image whose picture address is already a parsed URL, while its texts and link
 * may be absent. Equality and hash cover the same fields, so images can key unordered containers.
 */
#pragma once

#include "Talvik/model/settings/Hashing.hpp"
#include "platform/foundation/URL.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace talvik {

// One image of a message's carousel.
struct ChatImage {
  platform::URL imageURL;
  std::optional<std::string> title{};
  std::optional<std::string> description{};
  std::optional<std::string> altText{};
  std::optional<platform::URL> linkURL{};

  friend bool operator==(const ChatImage&, const ChatImage&) = default;
  std::size_t hashValue() const;
};

}  // namespace talvik

template <>
struct std::hash<talvik::ChatImage> : talvik::hashing::ByHashValue<talvik::ChatImage> {};
