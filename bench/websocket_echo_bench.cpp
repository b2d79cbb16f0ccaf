// Echo throughput on loopback: our client and Boost.Beast's synchronous client
// against the same Boost.Beast echo server, in the same run, with the context
// switches and system calls each client spends per message (the server runs in
// a child process, so this process's counts are the client's alone). Also the
// framer's unmasking speed.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Figure.hpp"
#include "bench/support/Timing.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "websocket/WSFramer.hpp"
#include "websocket/WebSocket.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// One workload: `messages` echoes of `size` bytes each, with at most `window` of them sent and not
// yet answered.
struct Case {
  const char* name;
  std::size_t messages;
  std::size_t size;
  std::size_t window;
  const char* target = "-";  // for the ratio ours / Beast
};

// The negative default marks a run that did not finish; main() turns it into a rate of 0.
struct Run {
  double seconds = -1;
  talvik::bench::ProcessCounts spent;
};

// One thread per connection; each message goes back as it came.
class EchoServer {
public:
  // Port 0 lets the kernel pick a free port, which port() then reports. The accept thread starts
  // in the body, after the acceptor is open and listening.
  EchoServer() : acceptor_(context_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { acceptLoop(); });
  }
  ~EchoServer() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    if (thread_.joinable()) thread_.join();
    for (auto& t : sessions_) t.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

private:
  void acceptLoop() {
    for (;;) {
      boost::system::error_code error;
      tcp::socket socket(context_);
      acceptor_.accept(socket, error);
      if (error) return;
      // The socket moves into the session's own thread; the lambda is mutable because serve()
      // takes it by moving it out of the capture.
      sessions_.emplace_back([s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }
  static void serve(tcp::socket socket) {
    try {
      socket.set_option(tcp::no_delay(true));
      beast::websocket::stream<tcp::socket> ws(std::move(socket));
      ws.read_message_max(64 * 1024 * 1024);
      // Sends each echo as one frame however large it is, so a 1 MiB message is not split up on
      // its way back.
      ws.auto_fragment(false);
      ws.accept();
      beast::flat_buffer buffer;
      for (;;) {
        ws.read(buffer);
        // The echo keeps the type of the message received. ourRun() counts only binary events, so
        // a binary message must come back as binary.
        ws.text(ws.got_text());
        ws.write(buffer.data());
        // read() appends to the buffer, so without this the next echo would also carry the
        // previous message.
        buffer.consume(buffer.size());
      }
    } catch (const std::exception&) {
      // The client went away.
    }
  }

  asio::io_context context_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::vector<std::thread> sessions_;
};

// Fills the window first, then sends one message for each echo read. With 1000 messages and a
// window of 64, 64 go out up front, the next 936 each follow an echo, and the last 64 reads send
// nothing. A window of 1 is strict request and answer. Failures throw, as no error code is passed.
Run beastRun(unsigned short port, const Case& c) {
  asio::io_context context;
  tcp::socket socket(context);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  socket.set_option(tcp::no_delay(true));
  beast::websocket::stream<tcp::socket> ws(std::move(socket));
  ws.read_message_max(64 * 1024 * 1024);
  ws.auto_fragment(false);
  ws.handshake("127.0.0.1:" + std::to_string(port), "/");
  ws.binary(true);
  const std::string payload(c.size, 'b');
  beast::flat_buffer buffer;
  // The counts start after the handshake, so connecting is not part of the result.
  const auto before = talvik::bench::ProcessCounts::now();
  const auto start = Clock::now();
  std::size_t sent = 0;
  for (; sent < std::min(c.window, c.messages); ++sent) ws.write(asio::buffer(payload));
  for (std::size_t received = 0; received < c.messages; ++received) {
    ws.read(buffer);
    buffer.consume(buffer.size());
    if (sent < c.messages) {
      ws.write(asio::buffer(payload));
      ++sent;
    }
  }
  // Taken before close(), which keeps the closing handshake out of the figures.
  const Run run{std::chrono::duration<double>(Clock::now() - start).count(),
                talvik::bench::ProcessCounts::now() - before};
  ws.close(beast::websocket::close_code::normal);
  return run;
}

// Keeps the same window as beastRun(), but driven by events: the first loop of writes fills it,
// and from then on the callback sends one message per echo while the main loop runs. A connection
// or an exchange that exceeds its time limit returns the default Run, with its negative seconds.
Run ourRun(unsigned short port, const Case& c) {
  auto& loop = platform::dispatch::MainLoop::shared();
  auto socket = websocket::WebSocket::make(
      websocket::URLRequest(platform::URL::parse("ws://127.0.0.1:" + std::to_string(port) + "/"), 5.0));
  bool connected = false;
  bool closed = false;
  std::size_t received = 0;
  std::size_t sent = 0;
  // The view below owns no bytes, so the payload has to stay unchanged while writes are under way.
  const websocket::Data payload(c.size, 'o');
  // Written as a view, as a caller that keeps its payload would.
  const std::span<const std::uint8_t> view(payload);
  socket->onEvent = [&](const websocket::WebSocketEvent& event) {
    if (event.is<websocket::WebSocketEvent::Connected>()) connected = true;
    if (event.is<websocket::WebSocketEvent::Cancelled>()) closed = true;
    if (event.is<websocket::WebSocketEvent::Binary>()) {
      ++received;
      if (sent < c.messages) {
        socket->write(view);
        ++sent;
      }
    }
  };
  socket->connect();
  if (!loop.runUntil([&] { return connected; }, 10.0)) return {};
  const auto before = talvik::bench::ProcessCounts::now();
  const auto start = Clock::now();
  for (; sent < std::min(c.window, c.messages); ++sent) socket->write(view);
  if (!loop.runUntil([&] { return received == c.messages; }, 600.0)) return {};
  const Run run{std::chrono::duration<double>(Clock::now() - start).count(),
                talvik::bench::ProcessCounts::now() - before};
  socket->disconnect();
  // The callback refers to locals of this function, so it waits, for up to 10 seconds, for the
  // socket to report its end before they go. The result is already fixed by then.
  loop.runUntil([&] { return closed; }, 10.0);
  return run;
}

// Spreads a run's totals over its messages: 12800 switches in 100000 messages give 0.128. System
// calls stay empty where they were not counted.
talvik::bench::PerMessage perMessage(const Run& run, std::size_t messages) {
  const auto count = static_cast<double>(messages);
  talvik::bench::PerMessage result{run.spent.switches / count, std::nullopt};
  if (run.spent.syscalls) result.syscalls = *run.spent.syscalls / count;
  return result;
}

// The echo server runs in a child process that ends with this one. Returns its port.
unsigned short startEchoServerProcess() {
  // The child picks the port, so it has to tell the parent, which it does through this pipe.
  int portPipe[2];
  if (::pipe(portPipe) != 0) std::abort();
  const pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    EchoServer server;
    const unsigned short port = server.port();
    // Sent once the server is listening, so the parent can connect as soon as it has the port.
    if (::write(portPipe[1], &port, sizeof port) != sizeof port) std::_Exit(1);
    // The server's threads do the work; the child's first thread only has to stay, and must not
    // return into main()'s benchmark code.
    for (;;) ::pause();
  }
  unsigned short port = 0;
  if (::read(portPipe[0], &port, sizeof port) != sizeof port) std::abort();
  ::close(portPipe[0]);
  ::close(portPipe[1]);
  return port;
}

void unmaskThroughput() {
  websocket::Data payload(1 << 20, 0x5a);
  websocket::Data out(payload.size());
  const std::uint8_t key[4] = {1, 2, 3, 4};
  const int rounds = 2000;
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) websocket::applyMask(out.data(), payload.data(), payload.size(), key);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Bytes over seconds in units of 10^9: 2000 rounds of 1048576 bytes are about 2.1 GB, so 0.1
  // seconds would give about 21 GB/s.
  const double unmaskRate = rounds * payload.size() / seconds / 1e9;
  std::printf("framer unmask, 1 MiB payload: %.2f GB/s\n", unmaskRate);

  // The whole read of one masked 1 MiB frame: header, copy and unmask.
  websocket::WSFramer client(false);
  const auto frame = client.createWriteFrame(websocket::FrameOpCode::binaryFrame, payload, false);
  start = Clock::now();
  // A quarter of the rounds, 500 frames; the rate below uses the same count.
  for (int i = 0; i < rounds / 4; ++i) {
    auto result = websocket::WSFramer::parseFrame(frame, true, false);
    if (result.frame.payload.size() != payload.size()) std::abort();
  }
  seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double parseRate = (rounds / 4) * payload.size() / seconds / 1e9;
  std::printf("framer parse of a masked 1 MiB frame: %.2f GB/s\n", parseRate);
  // The first key byte is 1, so the first output byte must be 0x5a ^ 1 = 0x5b. The check also
  // makes use of the masked output.
  if (out[0] != (0x5a ^ 1)) std::abort();
  talvik::bench::Figure{"framer unmask, 1 MiB", unmaskRate, std::nullopt, "GB/s"}.print();
  talvik::bench::Figure{"framer parse, masked 1 MiB frame", parseRate, std::nullopt, "GB/s"}.print();
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Forking comes before counting starts: the counter is inherited by later children, so the other
  // order would add the server's system calls to the client's. It also means the fork happens
  // before this process has started a thread.
  const unsigned short port = startEchoServerProcess();
  talvik::bench::startSyscallCounting();
  const Case cases[] = {
      {"100000 x 1 KiB, window 64", 100'000, 1024, 64, ">= 0.95"},
      {"100000 x 1 KiB, one at a time", 100'000, 1024, 1, ">= 0.75"},
      {"100 x 1 MiB, one at a time", 100, 1 << 20, 1, ">= 3"},
  };
  std::printf("%-32s %14s %14s %8s %18s\n", "case", "Beast msg/s", "ours msg/s", "ratio", "switches/msg B/o");
  for (const auto& c : cases) {
    // Warm up both once on a short run, then measure.
    beastRun(port, {c.name, std::min<std::size_t>(c.messages, 1000), c.size, c.window});
    // The warm-up is capped at 1000 messages, so the 100-message case runs in full here too.
    ourRun(port, {c.name, std::min<std::size_t>(c.messages, 1000), c.size, c.window});
    const Run beast = beastRun(port, c);
    const Run ours = ourRun(port, c);
    const double beastRate = c.messages / beast.seconds;
    // An unfinished run of ours shows as 0 messages per second rather than as a negative rate.
    const double ourRate = ours.seconds > 0 ? c.messages / ours.seconds : 0;
    const auto beastCounts = perMessage(beast, c.messages);
    const auto ourCounts = perMessage(ours, c.messages);
    std::printf("%-32s %14.0f %14.0f %8.2f %8.2f / %-8.2f (%.1f vs %.1f MB/s)\n", c.name, beastRate, ourRate,
                ourRate / beastRate, *beastCounts.switches, *ourCounts.switches, beastRate * c.size / 1e6,
                ourRate * c.size / 1e6);
    talvik::bench::Figure{
        std::string("WebSocket echo ") + c.name, ourRate, beastRate, "msg/s", c.target, ourCounts, beastCounts}
        .print();
  }
  unmaskThroughput();
  std::fflush(stdout);
  // Leaves without running the destructors of static objects. It does not flush stdio either,
  // hence the flush before it. The echo server is killed by its parent-death signal.
  std::quick_exit(0);
}
