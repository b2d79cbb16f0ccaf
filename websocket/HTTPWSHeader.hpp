#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "websocket/Data.hpp"

namespace websocket {

struct URLParts {
  int port = 0;
  std::string host;
  bool isTLS = false;
  friend bool operator==(const URLParts&, const URLParts&) = default;
};

// Nothing when the URL has no host. The port is the URL's, else 443 with TLS
// and 80 without.
std::optional<URLParts> getParts(const URL& url);
// True for exactly "wss" and "https".
bool isTLSScheme(const URL& url);

// The names and values of the upgrade request.
struct HTTPWSHeader {
  static constexpr const char* upgradeName = "Upgrade";
  static constexpr const char* upgradeValue = "websocket";
  static constexpr const char* hostName = "Host";
  static constexpr const char* connectionName = "Connection";
  static constexpr const char* connectionValue = "Upgrade";
  static constexpr const char* protocolName = "Sec-WebSocket-Protocol";
  static constexpr const char* versionName = "Sec-WebSocket-Version";
  static constexpr const char* versionValue = "13";
  static constexpr const char* extensionName = "Sec-WebSocket-Extensions";
  static constexpr const char* keyName = "Sec-WebSocket-Key";
  static constexpr const char* originName = "Origin";
  static constexpr const char* acceptName = "Sec-WebSocket-Accept";
  static constexpr const char* cookieName = "Cookie";
  static constexpr const char* compressionValue =
      "permessage-deflate; client_max_window_bits; server_max_window_bits=15";
  static constexpr int switchProtocolCode = 101;

  // 16 random letters a..z, Base64-encoded: 24 characters.
  static std::string generateWebSocketKey();
  static URLRequest createUpgrade(const URLRequest& request, bool supportsCompression, const std::string& secKeyValue);
  // The server's answer names permessage-deflate among its extensions.
  static bool acceptsCompression(const Headers& answer);
  // The first extension the server's answer names that the request did not
  // offer: the client must then fail the connection.
  static std::optional<std::string> unofferedExtension(const Headers& answer, bool offeredCompression);
};

// A header value's piece without the spaces and tabs at either end.
std::string_view trimmedSpaces(std::string_view text);

}  // namespace websocket
