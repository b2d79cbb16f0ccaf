#pragma once

#include <optional>
#include <span>

#include "websocket/Data.hpp"

namespace websocket {

// Message compression negotiated in the upgrade (permessage-deflate).
class CompressionHandler {
public:
  virtual ~CompressionHandler() = default;
  virtual void load(const Headers& headers) = 0;
  virtual std::optional<Data> decompress(const Data& data, bool isFinal) = 0;
  virtual std::optional<Data> compress(std::span<const std::uint8_t> data) = 0;
};

}  // namespace websocket
