#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <string>

#include "tests/support/TestCertificates.hpp"

namespace talvik::test {

// The far end of one connection on 127.0.0.1, plain or TLS, which the test
// makes speak: each send() is one write, with TLS one record.
class StreamPeer {
public:
  // TLS when `certificates` are given.
  explicit StreamPeer(const TestCertificates* certificates);
  ~StreamPeer();
  StreamPeer(const StreamPeer&) = delete;
  StreamPeer& operator=(const StreamPeer&) = delete;

  std::uint16_t port() const { return port_; }
  bool usesTLS() const { return context_ != nullptr; }
  // A WebSocket address of the peer: ws or wss.
  std::string url() const;
  // Takes the client's connection, and with TLS its handshake.
  bool accept();
  bool send(const std::string& text);
  // Waits until the client's end has taken in everything sent so far.
  bool waitUntilReceived();
  // Ends the stream (with TLS's close_notify) and keeps the socket open for
  // reading, so that no reset overtakes what is still on its way.
  void close();

private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  int connection_ = -1;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
};

}  // namespace talvik::test
