#pragma once

#include <memory>

#include "platform/net/io/ByteStream.hpp"

namespace platform::net {

// A plain TCP connection made and served by libwebsockets on a thread of its
// own, as a byte stream: what runs over it is the caller's. Events reach the
// handler on that thread. TLS is refused with a failure: the library starts
// it on a raw connection before the socket has connected. `connectTimeout` is
// the library's own (20 s).
class LwsStream : public ByteStream, public std::enable_shared_from_this<LwsStream> {
public:
  static std::shared_ptr<LwsStream> make(EventHandler handler);
  ~LwsStream() override;
  LwsStream(const LwsStream&) = delete;
  LwsStream& operator=(const LwsStream&) = delete;

  void connect(StreamOptions options) override;
  void write(std::vector<std::uint8_t> bytes, WriteCompletion completion) override;
  void disconnect() override;
  std::size_t queuedBytes() const override;
  void setReadingPaused(bool paused) override;

  struct Core;

private:
  explicit LwsStream(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

}  // namespace platform::net
