#pragma once

#include <cstdint>
#include <span>

#include <zlib.h>

#include "websocket/Data.hpp"

namespace websocket {

// Feeds `input` through zlib's deflate or inflate (`step`), one `buffer` at a
// time, and hands each filled part to `take`, which may refuse and so end the
// run. True when zlib took all of `input` and has nothing more to give.
template <class Step, class Take>
bool runZlib(z_stream& strm, std::span<const std::uint8_t> input, Data& buffer, Step step, Take take) {
  // zlib does not write through next_in; its type predates const.
  strm.next_in = const_cast<Bytef*>(input.data());
  strm.avail_in = static_cast<uInt>(input.size());
  const auto size = static_cast<uInt>(buffer.size());
  int result;
  do {
    strm.next_out = buffer.data();
    strm.avail_out = size;
    result = step(&strm);
    if (!take(std::span<const std::uint8_t>(buffer.data(), size - strm.avail_out))) return false;
  } while (result == Z_OK && strm.avail_out == 0);
  return (result == Z_OK && strm.avail_out > 0) || (result == Z_BUF_ERROR && strm.avail_out == size);
}

}  // namespace websocket
