#pragma once

#include <optional>
#include <span>

#include "websocket/Data.hpp"
#include "websocket/Error.hpp"

namespace websocket {

// Message compression negotiated in the upgrade (permessage-deflate).
class CompressionHandler {
public:
  virtual ~CompressionHandler() = default;
  virtual void load(const Headers& headers) = 0;
  // On failure `error`, when given, says why (1009: the message is too big).
  virtual std::optional<Data> decompress(const Data& data, bool isFinal, WSError* error = nullptr) = 0;
  virtual std::optional<Data> compress(std::span<const std::uint8_t> data) = 0;
};

}  // namespace websocket
