/*
 * These interfaces separate whoever drives a WebSocket connection from whoever hears about it:
 * calls go out through the client, and events come back through the delegate together with a
 * reference to that client, so a handler can answer without holding it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "websocket/Codes.hpp"
#include "websocket/Engine.hpp"

namespace websocket {

class WebSocketClient {
public:
  virtual ~WebSocketClient() = default;
  virtual void connect() = 0;
  virtual void disconnect(std::uint16_t closeCode) = 0;
  virtual void write(const std::string& string, WriteCompletion completion) = 0;
  virtual void write(Data data, WriteCompletion completion) = 0;
  virtual void writeStringData(Data stringData, WriteCompletion completion) = 0;
  virtual void writePing(Data ping, WriteCompletion completion) = 0;
  virtual void writePong(Data pong, WriteCompletion completion) = 0;

  // Passing nullptr selects the two-argument overload. A derived class that overrides one `write`
  // hides every inherited overload of that name unless it adds a using declaration.
  void write(const std::string& string) { write(string, nullptr); }
  void write(Data data) { write(std::move(data), nullptr); }
  void writePing(Data ping) { writePing(std::move(ping), nullptr); }
  void writePong(Data pong) { writePong(std::move(pong), nullptr); }
  void disconnect() { disconnect(rawValue(CloseCode::normal)); }
};

class WebSocketDelegate {
public:
  virtual ~WebSocketDelegate() = default;
  virtual void didReceive(const WebSocketEvent& event, WebSocketClient& client) = 0;
};

}  // namespace websocket
