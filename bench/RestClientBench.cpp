// Sequential small requests to the dev backend: HTTPClient, the REST layer's
// transport, against a bare libcurl easy handle that keeps its connection and
// sends the same seven identity headers. Both answers are the same small JSON
// document, so the difference is what HTTPClient adds per request: building
// the request and its headers, the fired-request log line, the hand-over to
// the network loop and the completion on the "promises" queue, status
// checks. The URL session alone, with the same headers and its completion on
// the same queue, shows which part of that is the session's own hand-overs.
// Wall time counts the thread hand-overs; CPU time the work itself.
//
//   rest_client_bench [requests per round (1000)] [rounds (5)]

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Talvik/api/HTTPClient.hpp"
#include "bench/support/Completion.hpp"
#include "bench/support/Figure.hpp"
#include "bench/support/Timing.hpp"
#include "platform/net/session/URLSession.hpp"
#include "tests/support/DevBackend.hpp"

namespace {

using talvik::bench::Timing;

std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

Timing bareCurl(const std::string& url, int requests) {
  CURL* easy = curl_easy_init();
  std::string body;
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : talvik::HTTPClient::defaultHeaders()) {
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  }
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  const auto timing = Timing::measure([&] {
    for (int i = 0; i < requests; ++i) {
      body.clear();
      long status = 0;
      if (curl_easy_perform(easy) != CURLE_OK || curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
          status != 200) {
        std::fprintf(stderr, "bare libcurl request failed\n");
        std::exit(1);
      }
    }
  });
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return timing;
}

// Waits for one answer at a time, as a caller awaiting each answer does.
Timing clientRequests(const talvik::HTTPClient& client, const std::string& url, int requests) {
  talvik::bench::Completion completion;
  const auto finish = completion.finisher();
  const auto target = *platform::URL::parse(url);
  const auto timing = Timing::measure([&] {
    for (int i = 0; i < requests; ++i) {
      client.request(
          target, talvik::HTTPMethod::get, {}, {}, std::nullopt, false, [finish](talvik::Data) { finish(false); },
          [finish](talvik::Error) { finish(true); });
      completion.wait();
    }
  });
  if (completion.failed()) {
    std::fprintf(stderr, "HTTPClient request failed\n");
    std::exit(1);
  }
  return timing;
}

// The URL session alone: the same request, completion on "promises".
Timing sessionRequests(const std::string& url, int requests) {
  talvik::bench::Completion completion;
  const auto finish = completion.finisher();
  platform::net::URLRequest request(platform::URL::parse(url));
  request.allHTTPHeaderFields = talvik::HTTPClient::defaultHeaders();
  auto session = platform::net::URLSession::shared();
  auto queue = talvik::promisesQueue();
  const auto timing = Timing::measure([&] {
    for (int i = 0; i < requests; ++i) {
      session
          ->dataTask(
              request, [finish](platform::net::DataTaskResult result) { finish(result.error.has_value()); }, queue)
          ->resume();
      completion.wait();
    }
  });
  if (completion.failed()) {
    std::fprintf(stderr, "session request failed\n");
    std::exit(1);
  }
  return timing;
}

talvik::bench::PerMessage countsPerRequest(const std::vector<Timing>& timings, int requests) {
  talvik::bench::PerMessage counts{Timing::median(timings, &Timing::switches) / requests, std::nullopt};
  std::vector<double> syscalls;
  for (const auto& timing : timings) {
    if (timing.syscalls) syscalls.push_back(*timing.syscalls);
  }
  if (syscalls.size() == timings.size() && !syscalls.empty()) {
    std::sort(syscalls.begin(), syscalls.end());
    counts.syscalls = syscalls[syscalls.size() / 2] / requests;
  }
  return counts;
}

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
  talvik::test::DevBackend backend;
  const std::string url = backend.url("/__control/health");
  const talvik::HTTPClient client;

  // Warm both paths up: connections, the thread pool, the backend's JIT.
  bareCurl(url, 200);
  clientRequests(client, url, 200);
  sessionRequests(url, 200);

  std::vector<Timing> bare;
  std::vector<Timing> session;
  std::vector<Timing> ours;
  for (int round = 0; round < rounds; ++round) {
    bare.push_back(bareCurl(url, requests));
    session.push_back(sessionRequests(url, requests));
    ours.push_back(clientRequests(client, url, requests));
    std::printf("round %d: bare libcurl %.1f ms, URLSession %.1f ms, HTTPClient %.1f ms\n", round + 1,
                bare.back().wall * 1e3, session.back().wall * 1e3, ours.back().wall * 1e3);
  }
  std::printf("%d sequential requests, median of %d rounds:\n", requests, rounds);
  report("bare libcurl", bare, requests);
  report("URLSession", session, requests);
  report("HTTPClient", ours, requests);
  auto ratio = [](const std::vector<Timing>& a, const std::vector<Timing>& b, double Timing::*field) {
    return Timing::median(a, field) / Timing::median(b, field);
  };
  std::printf("  HTTPClient / bare libcurl %6.2f wall, %.2f CPU\n", ratio(ours, bare, &Timing::wall),
              ratio(ours, bare, &Timing::cpu));
  std::printf("  HTTPClient / URLSession   %6.2f wall, %.2f CPU\n", ratio(ours, session, &Timing::wall),
              ratio(ours, session, &Timing::cpu));
  const auto perRequest = [&](const std::vector<Timing>& timings, double Timing::*field) {
    return Timing::median(timings, field) * 1e6 / requests;
  };
  const auto oursCounts = countsPerRequest(ours, requests);
  const auto bareCounts = countsPerRequest(bare, requests);
  talvik::bench::Figure{"HTTPClient vs libcurl, wall per request",
                        perRequest(ours, &Timing::wall),
                        perRequest(bare, &Timing::wall),
                        "us",
                        "<= 0.9",
                        oursCounts,
                        bareCounts}
      .print();
  talvik::bench::Figure{"HTTPClient vs libcurl, CPU per request",
                        perRequest(ours, &Timing::cpu),
                        perRequest(bare, &Timing::cpu),
                        "us",
                        "<= 2.2",
                        oursCounts,
                        bareCounts}
      .print();
  talvik::bench::Figure{"HTTPClient vs URLSession, wall per request", perRequest(ours, &Timing::wall),
                        perRequest(session, &Timing::wall), "us"}
      .print();
  return 0;
}
