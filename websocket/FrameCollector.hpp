#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "websocket/Decompressor.hpp"
#include "websocket/EventCases.hpp"
#include "websocket/Framer.hpp"
#include "websocket/Utf8.hpp"

namespace websocket {

class FrameCollector;

struct FrameCollectorEvent : OneOf<MessageCases::Text, MessageCases::Binary, MessageCases::Pong, MessageCases::Ping,
                                   cases::ErrorCase, cases::Closed>,
                             MessageCases {
  using ErrorCase = cases::ErrorCase;
  using Closed = cases::Closed;
  using OneOf::OneOf;

  static FrameCollectorEvent text(std::string s) { return {Text{std::move(s)}}; }
  static FrameCollectorEvent binary(Data d) { return {Binary{std::move(d)}}; }
  static FrameCollectorEvent pong(std::optional<Data> d) { return {Pong{std::move(d)}}; }
  static FrameCollectorEvent ping(std::optional<Data> d) { return {Ping{std::move(d)}}; }
  static FrameCollectorEvent error(Error e) { return {ErrorCase{std::move(e)}}; }
  static FrameCollectorEvent closed(std::string reason, std::uint16_t code) {
    return {Closed{std::move(reason), code}};
  }
};

class FrameCollectorDelegate {
public:
  virtual ~FrameCollectorDelegate() = default;
  virtual void didForm(FrameCollectorEvent event) = 0;
  // On failure `error`, when given, says why (1009: the message is too big).
  virtual std::optional<Data> decompress(const Data& data, bool isFinal, WSError* error = nullptr) = 0;
};

// Joins frames into messages; control frames pass through at once. A message
// that grows past the cap is refused (1009) rather than held, however small
// its fragments.
class FrameCollector {
public:
  using Event = FrameCollectorEvent;
  // The same for plain messages as for compressed ones once inflated.
  static constexpr std::size_t maxMessageSize = Decompressor::defaultMaxMessageSize;

  void setDelegate(std::weak_ptr<FrameCollectorDelegate> delegate) { delegate_ = std::move(delegate); }
  void add(Frame frame);
  // Drops a message in progress (a new connection starts clean).
  void reset();

private:
  void report(Event event);

  std::weak_ptr<FrameCollectorDelegate> delegate_;
  Data buffer_;
  int frameCount_ = 0;
  bool isText_ = false;
  bool needsDecompression_ = false;
  Utf8Validator utf8_;  // the text message so far
};

}  // namespace websocket
