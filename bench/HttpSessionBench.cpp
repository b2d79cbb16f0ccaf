// Sequential small requests to a local peer: URLSession against a bare libcurl
// easy handle that keeps its connection. Both use one kept-alive connection,
// so the difference is the session's own cost per request: the hand-over to
// the network loop, the completion on a queue, headers and result values.
// Wall time counts the thread hand-overs, which a busy machine makes slow;
// the process's CPU time per request shows the work itself.
//
//   http_session_bench [requests per round (1000)] [rounds (5)]

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/Completion.hpp"
#include "bench/support/Figure.hpp"
#include "bench/support/Timing.hpp"
#include "platform/dispatch/Queue.hpp"
#include "platform/net/session/URLSession.hpp"
#include "tests/support/NodePeer.hpp"

namespace {

using namespace platform::net;

using talvik::bench::Timing;

// Stores the body as blanks, so only its length counts, in the string given as CURLOPT_WRITEDATA.
// It must return the full byte count, because libcurl takes any other number as a write error and
// fails the transfer.
std::size_t discard(char*, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(size * count, ' ');
  return size * count;
}

// One easy handle serves the whole round, and creating and freeing it stays outside the timing.
// Since the handle owns its connection, the first timed request of a round opens one and the later
// ones can reuse it.
Timing bareCurl(const std::string& url, int requests) {
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  // Keeps libcurl from using signals for its timeouts, which matters in a process with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  const auto timing = Timing::measure([&] {
    for (int i = 0; i < requests; ++i) {
      // Without this the string would grow by one body per request over the round.
      body.clear();
      // Blocks until the transfer ends. An HTTP error status still gives CURLE_OK, as
      // CURLOPT_FAILONERROR is not set.
      if (curl_easy_perform(easy) != CURLE_OK) {
        std::fprintf(stderr, "bare libcurl request failed\n");
        std::exit(1);
      }
    }
  });
  curl_easy_cleanup(easy);
  return timing;
}

// Waits for one completion at a time, as a caller awaiting each answer does.
Timing sessionRequests(URLSession& session, const std::string& url, int requests) {
  talvik::bench::Completion completion;
  // One finisher is copied into each completion handler, and failures are looked at once, after
  // the timed loop.
  const auto finish = completion.finisher();
  // Parsed once outside the timing, while a URLRequest is built from it for each request inside.
  const auto target = URL::parse(url);
  const auto timing = Timing::measure([&] {
    for (int i = 0; i < requests; ++i) {
      session.dataTask(URLRequest(target), [finish](DataTaskResult result) { finish(result.error.has_value()); })
          ->resume();
      // Keeps a single request in flight, to match the blocking calls in bareCurl.
      completion.wait();
    }
  });
  if (completion.failed()) {
    std::fprintf(stderr, "session request failed\n");
    std::exit(1);
  }
  return timing;
}

// Medians over the rounds, divided by the requests in a round: a median of 4200 switches over 1000
// requests gives 4.2.
talvik::bench::PerMessage countsPerRequest(const std::vector<Timing>& timings, int requests) {
  talvik::bench::PerMessage counts{Timing::median(timings, &Timing::switches) / requests, std::nullopt};
  std::vector<double> syscalls;
  for (const auto& timing : timings) {
    if (timing.syscalls) syscalls.push_back(*timing.syscalls);
  }
  // System calls are reported only if every round counted them, so both medians cover the same
  // rounds. The empty check keeps the index below valid when there are no rounds.
  if (syscalls.size() == timings.size() && !syscalls.empty()) {
    std::sort(syscalls.begin(), syscalls.end());
    counts.syscalls = syscalls[syscalls.size() / 2] / requests;
  }
  return counts;
}

// Timings are in seconds: 0.25 s for 1000 requests prints as 250.0 ms and 250.0 us per request.
// The wall and CPU medians are taken separately and may come from different rounds.
void report(const char* name, const std::vector<Timing>& timings, int requests) {
  const double wall = Timing::median(timings, &Timing::wall);
  const double cpu = Timing::median(timings, &Timing::cpu);
  std::printf("  %-12s %8.1f ms wall (%6.1f us per request), %6.1f us CPU per request\n", name, wall * 1e3,
              wall * 1e6 / requests, cpu * 1e6 / requests);
}

}  // namespace

int main(int argc, char** argv) {
  const int requests = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  talvik::bench::startSyscallCounting();
  talvik::test::NodePeer peer("tests/support/peers/http-peer.js");
  const std::string url = "http://127.0.0.1:" + std::to_string(peer.port()) + "/status?code=200";
  URLSessionConfiguration configuration;
  // The session sends these with its requests, while bareCurl sets no headers of its own.
  configuration.httpAdditionalHeaders = {{"talvik-chat-client", "ios"}, {"talvik-chat-version", "0.1.0"}};
  const auto session = URLSession::make(configuration);

  // Warm both paths up: connections, the pool, the peer's JIT.
  bareCurl(url, 200);
  sessionRequests(*session, url, 200);

  std::vector<Timing> bare;
  std::vector<Timing> ours;
  // The two sides take turns within a round, so a slow spell of the machine tends to touch both.
  for (int round = 0; round < rounds; ++round) {
    bare.push_back(bareCurl(url, requests));
    ours.push_back(sessionRequests(*session, url, requests));
    std::printf("round %d: bare libcurl %.1f ms, URLSession %.1f ms\n", round + 1, bare.back().wall * 1e3,
                ours.back().wall * 1e3);
  }
  std::printf("%d sequential requests, median of %d rounds:\n", requests, rounds);
  report("bare libcurl", bare, requests);
  report("URLSession", ours, requests);
  // A ratio of the two medians, not a median of per-round ratios.
  const auto ratio = [&](double Timing::*field) { return Timing::median(ours, field) / Timing::median(bare, field); };
  std::printf("  ratio        %8.2f wall, %.2f CPU\n", ratio(&Timing::wall), ratio(&Timing::cpu));
  const auto perRequest = [&](const std::vector<Timing>& timings, double Timing::*field) {
    return Timing::median(timings, field) * 1e6 / requests;
  };
  talvik::bench::Figure{"URLSession vs libcurl, wall per request",
                        perRequest(ours, &Timing::wall),
                        perRequest(bare, &Timing::wall),
                        "us",
                        "<= 1.4",
                        countsPerRequest(ours, requests),
                        countsPerRequest(bare, requests)}
      .print();
  talvik::bench::Figure{"URLSession vs libcurl, CPU per request",
                        perRequest(ours, &Timing::cpu),
                        perRequest(bare, &Timing::cpu),
                        "us",
                        "<= 2.4",
                        countsPerRequest(ours, requests),
                        countsPerRequest(bare, requests)}
      .print();
  return 0;
}
