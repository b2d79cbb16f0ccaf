/*
 * Plays a script of steps to the clients that connect, one connection after another, on its own
 * thread and a loopback port. run() accepts, play() carries out the steps and fills a Record, and
 * the helpers take requests and WebSocket frames from a buffer that lasts as long as the
 * connection. Records and the request count are shared with the test under the mutex, and changed_
 * announces both. The destructor wakes the thread through a pipe and joins it.
 */
#include "tests/support/ScriptedServer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/crypto/Sha1.hpp"
#include "platform/foundation/Base64.hpp"

namespace talvik::test {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = ScriptedServer::Bytes;

void sendAll(int fd, const Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would by
    // default end the test process. send() may take only part of the bytes, hence the loop.
    const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // the client is gone; the script goes on
    sent += static_cast<std::size_t>(n);
  }
}

std::string text(const Bytes& bytes, std::size_t from, std::size_t to) {
  return std::string(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// One client frame from the front of `bytes`: its description and length, or nothing yet.
std::optional<std::pair<std::string, std::size_t>> clientFrame(const Bytes& bytes) {
  if (bytes.size() < 2) return std::nullopt;
  // FIN and the reserved bits are dropped, so a continuation frame is described as opcode(0).
  const int opcode = bytes[0] & 0x0F;
  const bool masked = (bytes[1] & 0x80) != 0;
  std::uint64_t length = bytes[1] & 0x7F;
  std::size_t header = 2;
  // 126 and 127 announce a longer length field, most significant byte first: 126, 0x01, 0x2C means
  // 300 bytes behind a 4-byte header, before any mask key.
  if (length == 126) {
    if (bytes.size() < 4) return std::nullopt;
    length = (std::uint64_t{bytes[2]} << 8) | bytes[3];
    header = 4;
  } else if (length == 127) {
    if (bytes.size() < 10) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < 8; ++i) length = (length << 8) | bytes[2 + i];
    header = 10;
  }
  const std::size_t keyAt = header;
  if (masked) header += 4;
  // Testing the header first keeps the subtraction from wrapping below zero; adding a 64-bit
  // length to the header instead could overflow.
  if (bytes.size() < header || bytes.size() - header < length) return std::nullopt;
  Bytes payload(bytes.begin() + static_cast<long>(header), bytes.begin() + static_cast<long>(header + length));
  if (masked) {
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] ^= bytes[keyAt + i % 4];
  }
  std::string description;
  switch (opcode) {
    case 0x1: description = "text(" + text(payload, 0, payload.size()) + ")"; break;
    case 0x2: description = "binary(" + std::to_string(payload.size()) + " bytes)"; break;
    case 0x8:
      // The code is the first two payload bytes: 0x03, 0xE8 gives close(1000).
      description = payload.size() >= 2 ? "close(" + std::to_string((payload[0] << 8) | payload[1]) + ")" : "close()";
      break;
    case 0x9: description = "ping(" + text(payload, 0, payload.size()) + ")"; break;
    case 0xA: description = "pong(" + text(payload, 0, payload.size()) + ")"; break;
    default: description = "opcode(" + std::to_string(opcode) + ")"; break;
  }
  if (!masked) description = "unmasked " + description;
  return std::make_pair(description, header + static_cast<std::size_t>(length));
}

}  // namespace

ScriptedServer::Step ScriptedServer::Step::acceptUpgrade(Bytes behind) {
  // The key is known only when the step is played, so the response is built then. `behind` goes
  // out in the same buffer, so its frames can reach the client together with the handshake.
  return send([behind = std::move(behind)](const std::string& key) {
    const std::string head =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        acceptValue(key) + "\r\n\r\n";
    Bytes response(head.begin(), head.end());
    response.insert(response.end(), behind.begin(), behind.end());
    return response;
  });
}

std::string ScriptedServer::acceptValue(const std::string& key) {
  const auto digest = platform::crypto::sha1(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
  return platform::base64Encode(std::span<const std::uint8_t>(digest));
}

// The first byte goes out as given, so a test can also send odd opcodes or reserved bits. With a
// mask key, a 5-byte payload gets 0x85 as its length byte.
Bytes ScriptedServer::frame(std::uint8_t firstByte, const Bytes& payload, std::optional<std::uint32_t> maskKey) {
  Bytes out{firstByte};
  const std::uint8_t maskBit = maskKey ? 0x80 : 0;
  if (payload.size() < 126) {
    out.push_back(static_cast<std::uint8_t>(maskBit | payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    out.push_back(maskBit | 126);
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
  } else {
    out.push_back(maskBit | 127);
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(std::uint64_t{payload.size()} >> (8 * i)));
  }
  std::uint8_t key[4] = {};
  if (maskKey) {
    // Most significant byte first: 0x01020304 is sent as 01 02 03 04.
    for (int i = 0; i < 4; ++i) key[i] = static_cast<std::uint8_t>(*maskKey >> (24 - 8 * i));
    out.insert(out.end(), key, key + 4);
  }
  for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(maskKey ? payload[i] ^ key[i % 4] : payload[i]);
  return out;
}

ScriptedServer::ScriptedServer(std::vector<Step> script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int pipeFds[2];
  // The port is left at 0 for the system to choose, and getsockname() reads it back. The pipe
  // comes last, so on failure only the listener is there to close.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("the scripted server cannot listen");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
  // Set before the write, so that the woken thread sees it. The byte is never read, so later waits
  // return at once too; a pause step still runs out its time before the join.
  stopping_ = true;
  const char byte = 0;
  [[maybe_unused]] auto written = ::write(wakeWrite_, &byte, 1);
  thread_.join();
  ::close(listener_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

std::string ScriptedServer::url(const std::string& path) const {
  return "ws://127.0.0.1:" + std::to_string(port_) + path;
}

bool ScriptedServer::waitReadable(int fd, std::chrono::milliseconds timeout) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  const int ready = ::poll(fds, 2, static_cast<int>(timeout.count()));
  // Hang-ups and errors count as readable, as the following recv() then reports them. A timeout, a
  // stop or a failed poll gives false.
  return ready > 0 && !stopping_ && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void ScriptedServer::run() {
  while (!stopping_) {
    if (!waitReadable(listener_, std::chrono::hours(1))) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    play(connection);
    ::close(connection);
  }
}

bool ScriptedServer::readMore(int connection, Bytes& pending, std::chrono::milliseconds timeout, Record& record) {
  if (!waitReadable(connection, timeout)) return false;
  std::uint8_t chunk[4096];
  const auto n = ::recv(connection, chunk, sizeof chunk, 0);
  // Only an end or error on the socket marks the client as gone; the timeout above does not.
  if (n <= 0) {
    record.clientLeft = true;
    return false;
  }
  pending.insert(pending.end(), chunk, chunk + n);
  return true;
}

bool ScriptedServer::readRequest(int connection, Bytes& pending, Record& record) {
  const std::string end = "\r\n\r\n";
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    const auto found = std::search(pending.begin(), pending.end(), end.begin(), end.end());
    if (found != pending.end()) {
      // Bytes behind the blank line stay in `pending`, so frames sent right after the request are
      // left for a later step.
      record.request = std::string(pending.begin(), found + 4);
      pending.erase(pending.begin(), found + 4);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !readMore(connection, pending, left, record)) return false;
  }
}

void ScriptedServer::readUntilClose(int connection, Bytes& pending, Record& record) {
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  for (;;) {
    // One read may bring several frames or part of one, so the whole ones are taken out and the
    // rest waits for more bytes.
    while (auto next = clientFrame(pending)) {
      record.frames.push_back(next->first);
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(next->second));
      if (next->first.find("close(") != std::string::npos) return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !readMore(connection, pending, left, record)) return;
  }
}

void ScriptedServer::holdUntilClientLeaves(int connection, Record& record) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  Bytes ignored;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // What arrives is thrown away, but it must be read for the end of the stream to show.
    if (left.count() <= 0 || !readMore(connection, ignored, left, record)) return;
    ignored.clear();
  }
}

void ScriptedServer::play(int connection) {
  Record record;
  Bytes pending;
  std::string key;
  for (const auto& step : script_) {
    if (stopping_) break;
    switch (step.kind) {
      case Step::Kind::readRequest: {
        // This leaves the switch, not the loop: without a request the script goes on with the key
        // it had, empty at first.
        if (!readRequest(connection, pending, record)) break;
        {
          std::lock_guard lock(mutex_);
          ++requestsRead_;
          changed_.notify_all();
        }
        const std::string field = "Sec-WebSocket-Key: ";
        const auto at = record.request.find(field);
        if (at != std::string::npos) {
          // The field name has 19 characters: found at 100 with the line ending at 143, the key
          // starts at 119 and has 143 - 100 - 19 = 24 characters.
          key = record.request.substr(at + field.size(), record.request.find("\r\n", at) - at - field.size());
        }
        break;
      }
      case Step::Kind::send: sendAll(connection, step.bytes(key)); break;
      case Step::Kind::pause: std::this_thread::sleep_for(step.duration); break;
      case Step::Kind::readUntilClose: readUntilClose(connection, pending, record); break;
      case Step::Kind::holdUntilClientLeaves: holdUntilClientLeaves(connection, record); break;
      case Step::Kind::hangUp: break;
    }
    // A break inside the switch cannot end the loop, so it is done here; run() then closes the
    // connection.
    if (step.kind == Step::Kind::hangUp) break;
  }
  // The record is published when the script has ended, so waitForConnections() counts connections
  // played out, not accepted ones, while waitForRequests() can return in the middle of a script.
  std::lock_guard lock(mutex_);
  records_.push_back(std::move(record));
  changed_.notify_all();
}

bool ScriptedServer::waitForConnections(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return records_.size() >= count; });
}

bool ScriptedServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requestsRead_ >= count; });
}

std::vector<ScriptedServer::Record> ScriptedServer::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

}  // namespace talvik::test
