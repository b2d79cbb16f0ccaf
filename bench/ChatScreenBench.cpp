// The chat screen under a stream of messages: 10,000 bot messages arrive in
// bursts of 50 through the session, with the real presenter and screen, and
// the table follows the bottom as a reader would (about one screen of rows
// has cells). Reported: the time of each batched table update (snapshot
// build, apply and the cells of new rows) as median and maximum, and the
// heap, which must stay flat while the same 10,000 messages keep changing.
// A batched update's time is that of the main-loop turn that applied it.
//
//   build/bench/bench/chat_screen_bench

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/api/ConfigService.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/ui/chat/ChatViewController.hpp"
#include "bench/support/Figure.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/keychain/MemoryItemStore.hpp"
#include "platform/log/LogSink.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/ui/app/Window.hpp"

using namespace talvik;

namespace {

constexpr int messageCount = 10'000;
constexpr int burstSize = 50;
constexpr long rowsOnScreen = 15;
constexpr double step = 0.01;  // the session applies one operation per 10 ms

std::size_t heapInUse() {
  const auto info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

double mebibytes(double bytes) { return bytes / (1024.0 * 1024.0); }

class LocalSettings : public ConfigServiceProtocol {
public:
  Promise<ConfigFetchResult> fetchConfig(const std::string&) override {
    return Promise<ConfigFetchResult>::fulfilled(ConfigFetchResult{{}, "1"});
  }
};

std::shared_ptr<ChatMessage> botMessage(int index, int revision) {
  ChatMessage::Fields fields;
  fields.id = "m" + std::to_string(index);
  fields.text = "Answer " + std::to_string(index) + " (revision " + std::to_string(revision) + ")";
  fields.sender = ChatMessageSender::bot;
  fields.created = "t+" + std::to_string(index);
  fields.createdAsDate = Date{} + std::chrono::hours(24 * 365 * 50) + std::chrono::seconds(index);
  return ChatMessage::make(std::move(fields));
}

struct Run {
  platform::dispatch::VirtualClock clock;
  std::shared_ptr<ui::Window> window = ui::Window::make();
  std::shared_ptr<ChatViewController> screen;
  int batches = 0;  // batched updates applied so far
  std::vector<double> batchSeconds;

  Run() {
    platform::Console::setSink([this](std::string_view line) {
      if (line.starts_with("✅ Data source updated")) ++batches;
    });
    platform::log::LogSink::setSink([](const platform::log::LogEntry&) {});
    platform::SecureItemStore::setShared(std::make_shared<platform::MemoryItemStore>());
    TalvikChatClient::setConfigServiceFactory([] { return std::make_shared<LocalSettings>(); });
    TalvikChatClient::start("bench-bot");
    Session::setMessageOrderTraceEnabled(false);
    Session::connectionState().send(ChatConnectionState::connected);
    window->makeKeyAndVisible();
    screen = ChatViewController::make();
    auto navigation = ui::NavigationController::make(screen);
    window->setRootViewController(navigation);
    navigation->view()->setFrame(ui::Rect::make(0, 0, 390, 844));
    clock.runUntilIdle();
  }

  ~Run() {
    window->setRootViewController(ui::ViewController::make());
    screen.reset();
    clock.runUntilIdle();
    TalvikRuntime::shutdown();
    platform::Console::resetSink();
    platform::log::LogSink::resetSink();
  }

  // Keeps cells for the last screenful of rows only, as a table scrolled to its bottom does.
  void followBottom() {
    const long rows = screen->tableView()->numberOfRows(0);
    if (rows == 0) return;
    const long first = std::max(0L, rows - rowsOnScreen);
    screen->tableView()->setVisibleRange(ui::TableView::VisibleRange{{0, first}, {0, rows - 1}});
  }

  // Lets the session apply everything submitted and the batch fire; each
  // step that applied a batch counts as that batch's time.
  void settle(double seconds) {
    for (double done = 0; done < seconds; done += step) {
      const int before = batches;
      const auto start = std::chrono::steady_clock::now();
      clock.advance(step);
      clock.runUntilIdle();
      if (batches != before) {
        batchSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
    }
    followBottom();
  }

  void burst(int first, int revision, bool add) {
    for (int index = first; index < first + burstSize; ++index) {
      auto message = botMessage(index, revision);
      Session::submit(add ? MessageOperation::add(message) : MessageOperation::update(message->id(), message));
    }
    settle(burstSize * step + 0.3);
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main() {
  double firstThousandHeap = 0;
  double arrivalHeap = 0;
  double warmHeap = 0;
  double churnHeap = 0;
  {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    for (int first = 0; first < messageCount; first += burstSize) {
      run.burst(first, 0, true);
      if (first + burstSize == 1'000) firstThousandHeap = static_cast<double>(heapInUse());
    }
    const double arrival = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    arrivalHeap = static_cast<double>(heapInUse());
    const auto arrivalBatches = run.batchSeconds;
    const long rows = run.screen->tableView()->numberOfRows(0);

    // The same 10,000 messages keep changing. The first pass over them leaves
    // one earlier version of each held (the presenter keeps the last list
    // whose ids changed); after it nothing may pile up per update.
    int revision = 1;
    for (int first = 0; first < messageCount; first += burstSize) run.burst(first, revision++, false);
    warmHeap = static_cast<double>(heapInUse());
    run.batchSeconds.clear();
    for (int first = 0; first < messageCount / 2; first += burstSize) run.burst(first, revision++, false);
    churnHeap = static_cast<double>(heapInUse());
    const auto churnBatches = run.batchSeconds;

    std::printf("%d messages in bursts of %d: %zu batched updates, %ld rows, %.1f s in all\n", messageCount, burstSize,
                arrivalBatches.size(), rows, arrival);
    std::printf("batched update while arriving: median %.2f ms, max %.2f ms\n", median(arrivalBatches) * 1e3,
                *std::max_element(arrivalBatches.begin(), arrivalBatches.end()) * 1e3);
    std::printf("batched update of 10,000 changing messages: median %.2f ms over %zu updates\n",
                median(churnBatches) * 1e3, churnBatches.size());
    std::printf(
        "heap in use: %.2f MiB after 1,000 messages, %.2f MiB after 10,000, %.2f MiB once each has changed, "
        "%.2f MiB after %zu more batched updates\n",
        mebibytes(firstThousandHeap), mebibytes(arrivalHeap), mebibytes(warmHeap), mebibytes(churnHeap),
        churnBatches.size());
    // Beside the budget of one update, 8 ms, as its peer.
    talvik::bench::Figure{"chat screen batched update, 10,000 messages (median)", median(churnBatches) * 1e3, 8.0, "ms",
                          "<= 1.0"}
        .print();
    talvik::bench::Figure{"chat screen heap: 100 more batched updates vs before", mebibytes(churnHeap),
                          mebibytes(warmHeap), "MiB", "<= 1.05"}
        .print();
  }
  return 0;
}
