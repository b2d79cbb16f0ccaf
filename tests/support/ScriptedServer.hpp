#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace talvik::test {

// A raw TCP server on 127.0.0.1 (an ephemeral port) that plays a script of
// steps on each connection it accepts, one connection at a time, and records
// what the client sent: the upgrade request and the frames behind it.
class ScriptedServer {
public:
  using Bytes = std::vector<std::uint8_t>;

  struct Step {
    enum class Kind { readRequest, send, pause, readUntilClose, holdUntilClientLeaves, hangUp };
    Kind kind = Kind::hangUp;
    // send: the bytes, made from the client's Sec-WebSocket-Key.
    std::function<Bytes(const std::string& key)> bytes;
    std::chrono::milliseconds duration{0};  // pause

    // Reads the request head up to its blank line.
    static Step readRequest() { return {Kind::readRequest, nullptr, {}}; }
    static Step send(Bytes bytes) {
      return {Kind::send, [bytes = std::move(bytes)](const std::string&) { return bytes; }, {}};
    }
    static Step send(std::function<Bytes(const std::string& key)> make) { return {Kind::send, std::move(make), {}}; }
    // The 101 answer with the right accept value, then `behind` in the same write.
    static Step acceptUpgrade(Bytes behind = {});
    static Step pause(std::chrono::milliseconds duration) { return {Kind::pause, nullptr, duration}; }
    // Reads the client's frames until its close frame or end of stream (at most 3 s).
    static Step readUntilClose() { return {Kind::readUntilClose, nullptr, {}}; }
    // Waits for the client to end the connection, sending nothing (at most 10 s).
    static Step holdUntilClientLeaves() { return {Kind::holdUntilClientLeaves, nullptr, {}}; }
    // Ends the connection without a close frame.
    static Step hangUp() { return {Kind::hangUp, nullptr, {}}; }
  };

  // What one connection saw.
  struct Record {
    std::string request;  // the request head
    // The client's frames, unmasked: "text(hi)", "binary(3 bytes)", "pong(ab)", "close(1002)",
    // and "unmasked" for a frame that came without a mask.
    std::vector<std::string> frames;
    bool clientLeft = false;  // the client ended the stream
  };

  explicit ScriptedServer(std::vector<Step> script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;
  // Waits until `count` connections have played the whole script.
  bool waitForConnections(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until `count` connections have had their request head read.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<Record> records() const;

  // The accept value for a key, as a server computes it.
  static std::string acceptValue(const std::string& key);
  // A server frame (never masked unless `maskKey` is given).
  static Bytes frame(std::uint8_t firstByte, const Bytes& payload, std::optional<std::uint32_t> maskKey = std::nullopt);

private:
  void run();
  void play(int connection);
  // Reads more of the connection into `pending`; false at its end, on timeout or when stopping.
  bool readMore(int connection, Bytes& pending, std::chrono::milliseconds timeout, Record& record);
  bool readRequest(int connection, Bytes& pending, Record& record);
  void readUntilClose(int connection, Bytes& pending, Record& record);
  void holdUntilClientLeaves(int connection, Record& record);
  bool waitReadable(int fd, std::chrono::milliseconds timeout) const;

  std::vector<Step> script_;
  int listener_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Record> records_;
  std::size_t requestsRead_ = 0;
};

}  // namespace talvik::test
