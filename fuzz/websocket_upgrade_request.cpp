// Feeds arbitrary bytes to the WebSocket server's upgrade-request reader in
// reads cut where the input says, and answers each accepted request.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "websocket/FoundationHTTPServerHandler.hpp"

namespace {

struct Recorder : websocket::HTTPServerDelegate {
  std::vector<websocket::HTTPEvent> events;
  void didReceive(websocket::HTTPEvent event) override { events.push_back(std::move(event)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const websocket::Data bytes(data + 1, data + size);
  const auto cut = static_cast<long>(data[0] % (bytes.size() + 1));

  auto recorder = std::make_shared<Recorder>();
  websocket::FoundationHTTPServerHandler handler;
  handler.registerDelegate(recorder);
  handler.parse(websocket::Data(bytes.begin(), bytes.begin() + cut));
  handler.parse(websocket::Data(bytes.begin() + cut, bytes.end()));
  // What is kept behind the requests can only be bytes that arrived.
  if (handler.takeRemainder().size() > bytes.size()) __builtin_trap();

  for (const auto& event : recorder->events) {
    if (const auto* success = std::get_if<websocket::HTTPEvent::Success>(&event.value)) {
      (void)handler.createResponse(success->headers);
    }
  }
  return 0;
}
