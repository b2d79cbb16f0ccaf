/*
 * Plays the server side of a single loopback connection on blocking sockets, with or without TLS.
 * The constructor already listens, so a client may start connecting before accept() is called;
 * accept() must succeed before anything is sent or closed. Whether a TLS context exists decides
 * the address scheme and the handshake, and the session made in accept() decides whether later
 * writes go through OpenSSL or straight to the socket.
 */
#include "tests/support/StreamPeer.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <openssl/ssl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace talvik::test {

namespace {

// Neither the accept nor the handshake waits for ever on a client that never comes.
constexpr timeval patience{10, 0};

}  // namespace

StreamPeer::StreamPeer(const TestCertificates* certificates) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 1);
  // The address was bound with port 0, which lets the system pick a free one; getsockname reads
  // back which it was.
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  ::setsockopt(listener_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  if (!certificates) return;
  context_ = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_chain_file(context_, certificates->certificateFile().c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context_, certificates->keyFile().c_str(), SSL_FILETYPE_PEM) != 1) {
    // This records a test failure without stopping, so construction completes and the peer still
    // counts as TLS.
    ADD_FAILURE() << "the test certificate was not taken";
  }
}

StreamPeer::~StreamPeer() {
  if (ssl_) SSL_free(ssl_);
  if (context_) SSL_CTX_free(context_);
  // SSL_set_fd leaves the descriptor with the caller, so SSL_free has not closed it.
  if (connection_ >= 0) ::close(connection_);
  ::close(listener_);
}

std::string StreamPeer::url() const {
  return (context_ ? "wss" : "ws") + std::string("://127.0.0.1:") + std::to_string(port_) + "/";
}

bool StreamPeer::accept() {
  connection_ = ::accept(listener_, nullptr, nullptr);
  // Covers two cases: a failed or timed-out accept gives false, and a plain connection is ready at
  // once and gives true.
  if (connection_ < 0 || !context_) return connection_ >= 0;
  ::setsockopt(connection_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  ssl_ = SSL_new(context_);
  SSL_set_fd(ssl_, connection_);
  return SSL_accept(ssl_) == 1;
}

bool StreamPeer::send(const std::string& text) {
  if (ssl_) return SSL_write(ssl_, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
  // MSG_NOSIGNAL turns a write to a departed client into a false result instead of a SIGPIPE that
  // would end the test process.
  return ::send(connection_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<long>(text.size());
}

bool StreamPeer::waitUntilReceived() {
  // What the send queue still holds is unsent or not yet acknowledged.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(patience.tv_sec);
  for (;;) {
    int queued = 0;
    if (::ioctl(connection_, SIOCOUTQ, &queued) != 0) return false;
    // Zero means the client's system has acknowledged every byte, not that its program has read
    // them. It is also zero when nothing was sent.
    if (queued == 0) return true;
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void StreamPeer::close() {
  // The close_notify has to go out before the write side is shut, as nothing can be written after
  // that. The client's own close_notify is not waited for.
  if (ssl_) SSL_shutdown(ssl_);
  ::shutdown(connection_, SHUT_WR);
}

}  // namespace talvik::test
