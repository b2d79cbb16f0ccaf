/*
 * Turns frames into whole messages for the delegate. Close, ping and pong frames are reported at
 * once and leave a message in progress untouched. Data frames pass the order check, decompression,
 * the size cap and the UTF-8 check, then gather in buffer_ until one has isFin set. A data frame
 * that fails discards the message, so the next one has to start afresh.
 */
#include "websocket/FrameCollector.hpp"

#include "websocket/Utf8.hpp"

namespace websocket {

namespace {

Error protocolError(std::string message) {
  return WSError{ErrorType::protocolError, std::move(message), rawValue(CloseCode::protocolError)};
}

// Data that contradicts its message's type: the same kind of error, its own close code.
Error notUtf8() { return WSError{ErrorType::protocolError, "not valid UTF-8 data", rawValue(CloseCode::encoding)}; }

Error tooBig() {
  return WSError{ErrorType::protocolError,
                 "message is longer than the maximum of " + std::to_string(FrameCollector::maxMessageSize) + " bytes",
                 rawValue(CloseCode::messageTooBig)};
}

std::string asString(const Data& data) { return std::string(data.begin(), data.end()); }

}  // namespace

void FrameCollector::report(Event event) {
  if (auto delegate = delegate_.lock()) delegate->didForm(std::move(event));
}

void FrameCollector::reset() {
  // isText_ and needsDecompression_ can keep their old values, because the first frame of the next
  // message sets both before they are read.
  buffer_.clear();
  frameCount_ = 0;
  utf8_.reset();
}

void FrameCollector::add(Frame frame) {
  switch (frame.opcode) {
    case FrameOpCode::connectionClose:
      if (!isValidUtf8(frame.payload)) return report(Event::error(notUtf8()));
      return report(Event::closed(asString(frame.payload), frame.closeCode));
    case FrameOpCode::pong: return report(Event::pong(std::move(frame.payload)));
    case FrameOpCode::ping: return report(Event::ping(std::move(frame.payload)));
    default: break;
  }
  if (frame.opcode == FrameOpCode::continueFrame && frameCount_ == 0) {
    reset();
    return report(Event::error(protocolError("first frame can't be a continue frame")));
  }
  if (frame.opcode != FrameOpCode::continueFrame && frameCount_ > 0) {
    reset();
    return report(Event::error(protocolError("second and beyond of fragment message must be a continue frame")));
  }
  // The first frame settles the type and compression for the whole message; these fields are
  // ignored on continuation frames.
  if (frameCount_ == 0) {
    isText_ = frame.opcode == FrameOpCode::textFrame;
    needsDecompression_ = frame.needsDecompression;
  }
  std::optional<Data> inflated;
  if (needsDecompression_) {
    WSError why;
    if (auto delegate = delegate_.lock()) inflated = delegate->decompress(frame.payload, frame.isFin, &why);
    // Compressed bytes are never passed off as the message.
    if (!inflated) {
      reset();
      if (why.code == rawValue(CloseCode::messageTooBig)) return report(Event::error(tooBig()));
      return report(
          Event::error(WSError{ErrorType::compressionError, "Error on decompressing", rawValue(CloseCode::encoding)}));
    }
  }
  const Data& payload = inflated ? *inflated : frame.payload;
  // Written as a subtraction so that no sum can overflow; buffer_ never exceeds the cap, so it
  // can't wrap either. With a cap of 100 and 90 bytes held, 10 more pass and 11 fail.
  if (payload.size() > maxMessageSize - buffer_.size()) {
    reset();
    return report(Event::error(tooBig()));
  }
  // Text fails at the first fragment that no later one can make valid.
  if (isText_ && !utf8_.add(payload)) {
    reset();
    return report(Event::error(notUtf8()));
  }
  // Moving spares a single-frame message a copy. `payload` refers to the moved data, so it must
  // not be read after this.
  if (buffer_.empty()) {
    buffer_ = inflated ? std::move(*inflated) : std::move(frame.payload);
  } else {
    buffer_.insert(buffer_.end(), payload.begin(), payload.end());
  }
  ++frameCount_;
  if (!frame.isFin) return;

  Data message = std::move(buffer_);
  const bool isText = isText_;
  // Read before reset clears the validator. The reset comes before the report so that the delegate
  // finds the collector ready for a new message.
  const bool complete = utf8_.isComplete();
  reset();
  if (!isText) return report(Event::binary(std::move(message)));
  // A character the last fragment left open.
  if (!complete) return report(Event::error(notUtf8()));
  report(Event::text(asString(message)));
}

}  // namespace websocket
