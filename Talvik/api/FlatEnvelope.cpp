/*
 * Reads a frame in one pass from left to right, and gives nothing at the first token that does not
 * fit.
 */
#include "Talvik/api/FlatEnvelope.hpp"

#include "Talvik/api/JsonScanner.hpp"

namespace talvik {

std::optional<FlatEnvelope> FlatEnvelope::scan(std::span<const std::uint8_t> bytes) {
  JsonScanner scanner(bytes);
  if (!scanner.take('{')) return std::nullopt;
  FlatEnvelope envelope;
  std::string key;
  std::string value;
  bool more = !scanner.peekIs('}');
  while (more) {
    if (!scanner.text(&key) || !scanner.take(':')) return std::nullopt;
    // Another key gets no slot: its value must still be a text, but is not kept.
    std::optional<std::string>* slot = key == "event"     ? &envelope.event
                                       : key == "channel" ? &envelope.channel
                                       : key == "data"    ? &envelope.data
                                                          : nullptr;
    if (!scanner.text(slot ? &value : nullptr)) return std::nullopt;
    if (slot) {
      // Copied before the move below empties value; a second "event" changes only event.
      if (slot == &envelope.event && !envelope.firstEvent) envelope.firstEvent = value;
      *slot = std::move(value);
    }
    more = scanner.take(',');
  }
  if (!scanner.take('}') || !scanner.atEnd()) return std::nullopt;
  return envelope;
}

}  // namespace talvik
