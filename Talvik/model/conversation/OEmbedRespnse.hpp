/*
 * Holds the answer as read: sizes as whole numbers, the rest as text, and three members that may
 * be missing. Comparison covers every member, so an absent description differs from an empty one.
 */
#pragma once

#include "platform/coding/Coding.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace talvik {

// A video site's oEmbed answer. Addresses stay plain texts.
struct OEmbedRespnse {
  std::string title{};
  std::string authorName{};
  std::string authorUrl{};
  std::string type{};
  std::int64_t height = 0;
  std::int64_t width = 0;
  std::string version{};
  std::string providerName{};
  std::string providerUrl{};
  std::int64_t thumbnailHeight = 0;
  std::int64_t thumbnailWidth = 0;
  // Test for a value before use; the thumbnail sizes above are required even when this address is
  // absent.
  std::optional<std::string> thumbnailUrl{};
  std::optional<std::string> html{};  // the embed markup
  std::optional<std::string> description{};

  static OEmbedRespnse decode(const platform::coding::Decoder& decoder);
  friend bool operator==(const OEmbedRespnse&, const OEmbedRespnse&) = default;
};

}  // namespace talvik
