// Feeds arbitrary bytes to the WebSocket client's upgrade-response reader in
// reads cut where the input says, then does with an accepted head what the
// engine does: checks the accept key, negotiates compression, reads cookies.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/net/http/CookieJar.hpp"
#include "websocket/FoundationHTTPHandler.hpp"
#include "websocket/FoundationSecurity.hpp"
#include "websocket/WSCompression.hpp"

namespace {

constexpr const char* sentKey = "dGhlIHNhbXBsZSBub25jZQ==";

struct Recorder : websocket::HTTPHandlerDelegate {
  std::vector<websocket::HTTPEvent> events;
  void didReceiveHTTP(websocket::HTTPEvent event) override { events.push_back(std::move(event)); }
};

void accept(const websocket::Headers& headers) {
  websocket::FoundationSecurity security;
  (void)security.validate(headers, sentKey);
  websocket::WSCompression compression;
  compression.load(headers);
  (void)compression.decompressorWindowBits();
  (void)compression.compressorWindowBits();
  static const auto url = *platform::URL::parse("wss://chat.example.com/app/key?protocol=7");
  auto cookies = platform::net::CookieJar::cookies(headers, url);
  (void)platform::net::CookieJar::requestHeaderFields(cookies);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const websocket::Data bytes(data + 1, data + size);
  const std::size_t cut = data[0] % (bytes.size() + 1);

  auto recorder = std::make_shared<Recorder>();
  websocket::FoundationHTTPHandler handler;
  handler.registerDelegate(recorder);
  long behind = handler.parse(websocket::Data(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
  if (behind < 0) behind = handler.parse(websocket::Data(bytes.begin() + static_cast<long>(cut), bytes.end()));
  // One answer per head, and never more bytes taken than the read held.
  if (recorder->events.size() != (behind < 0 ? 0u : 1u)) __builtin_trap();
  if (behind > static_cast<long>(bytes.size())) __builtin_trap();

  for (const auto& event : recorder->events) {
    if (const auto* success = std::get_if<websocket::HTTPEvent::Success>(&event.value)) accept(success->headers);
  }
  return 0;
}
