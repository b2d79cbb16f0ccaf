// Configuring and reusing message cells the way a scrolling chat table does:
// a small pool of cells of each kind, each configured 10,000 times in turn
// with a new message and reused in between. Memory must stay flat: the heap
// in use after 10,000 configurations is compared with the heap after 1,000.
//
//   build/bench/bench/cell_reuse_bench

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Talvik/ui/cells/AttachmentCell.hpp"
#include "Talvik/ui/cells/ButtonGroupCell.hpp"
#include "Talvik/ui/cells/IncomingMessageCell.hpp"
#include "Talvik/ui/cells/SentMessageCell.hpp"
#include "Talvik/ui/cells/SystemMessageCell.hpp"
#include "bench/support/Figure.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/log/LogSink.hpp"
#include "platform/ui/app/Window.hpp"

using namespace talvik;

namespace {

constexpr int poolSize = 12;  // about one screen of rows

// Adds the bytes in use inside malloc's arenas to those in blocks mapped directly with mmap, which
// the first figure leaves out. mallinfo2 reports them as size_t, so large heaps do not overflow an
// int.
std::size_t heapInUse() {
  const auto info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Every index yields different strings, such as id "m7" and name "Agent 7" for 7, so text that
// cells kept from earlier rows would add up in the heap figures. One message carries the sources
// for the incoming cell and the dialogue fields for the system cell.
std::shared_ptr<ChatMessage> message(int index) {
  const auto number = std::to_string(index);
  ChatMessage::Fields fields{.id = "m" + number, .text = "<p>Answer <b>" + number + "</b> with a source</p>"};
  fields.messageReferences = std::vector<ChatMessageReference>{{"https://example.com/" + number, 7, number},
                                                               {"https://example.com/b" + number, 99, number}};
  fields.systemDialogueCategory = SystemDialogueCategoryType::takeover;
  fields.systemDialogueMessageType = SystemDialogueMessageType::start;
  fields.name = "Agent " + number;
  return ChatMessage::make(std::move(fields));
}

struct Pool {
  std::shared_ptr<ui::Window> window = ui::Window::make();
  std::vector<std::shared_ptr<IncomingMessageCell>> incoming;
  std::vector<std::shared_ptr<SentMessageCell>> sent;
  std::vector<std::shared_ptr<SystemMessageCell>> system;
  std::vector<std::shared_ptr<ButtonGroupCell>> buttons;
  std::vector<std::shared_ptr<AttachmentCell>> attachments;

  Pool() {
    for (int i = 0; i < poolSize; ++i) {
      incoming.push_back(IncomingMessageCell::make());
      sent.push_back(SentMessageCell::make());
      system.push_back(SystemMessageCell::make());
      buttons.push_back(ButtonGroupCell::make());
      attachments.push_back(AttachmentCell::make());
    }
    // Only the incoming cells get a frame and a place in the window; the other kinds are
    // configured detached.
    for (const auto& cell : incoming) {
      cell->setFrame(ui::Rect::make(0, 0, 375, 120));
      window->addSubview(cell);
    }
  }

  // One row of each kind: reuse, then configure with the row's message.
  void configure(int index) {
    // Rows go round the pool: 0, 12 and 24 share slot 0, and row 999 lands in slot 3. The index
    // must not be negative, as the cast would turn a negative remainder into a huge slot.
    const auto slot = static_cast<std::size_t>(index % poolSize);
    const auto shown = message(index);
    auto& in = *incoming[slot];
    // Reuse comes first even in the opening round, when the cell is still fresh, so all rows take
    // the same path.
    in.prepareForReuse();
    in.chatMessage = shown;
    in.updateMessageText(*shown);
    in.updateSources(*shown);
    sent[slot]->prepareForReuse();
    sent[slot]->configure("Thanks for answer " + std::to_string(index));
    system[slot]->prepareForReuse();
    system[slot]->configure(shown);
    buttons[slot]->prepareForReuse();
    buttons[slot]->configure({ChatButton{.type = ButtonType::quickReply, .label = "Yes"},
                              ChatButton{.type = ButtonType::link, .label = "Open"}},
                             shown);
    attachments[slot]->prepareForReuse();
    attachments[slot]->configureUploadFailed();
  }
};

double mebibytes(double bytes) { return bytes / (1024.0 * 1024.0); }

}  // namespace

int main() {
  // Both sinks swallow their output, which keeps printing out of the measured time.
  platform::Console::setSink([](std::string_view) {});
  platform::log::LogSink::setSink([](const platform::log::LogEntry&) {});
  platform::dispatch::VirtualClock clock;
  {
    // The inner scope destroys the cells while the clock still exists and the sinks are still
    // silent.
    Pool pool;
    // Started after the pool is built, so making the cells is not timed.
    const auto start = std::chrono::steady_clock::now();
    int configured = 0;
    for (; configured < 1'000; ++configured) pool.configure(configured);
    // Work the cells queued is run before the heap is read; otherwise whatever it still holds
    // would count as memory in use.
    clock.runUntilIdle();
    const double afterThousand = static_cast<double>(heapInUse());
    // Carries on from 1,000, so this loop adds 9,000 rows. The first 1,000 serve as warm-up: each
    // cell has been configured 83 or 84 times by then, and one-time allocations fall into the
    // baseline.
    for (; configured < 10'000; ++configured) pool.configure(configured);
    clock.runUntilIdle();
    const double afterTenThousand = static_cast<double>(heapInUse());
    // Covers all 10,000 rows and both drains of the queue; 0.5 s would print as 500 ms and 50 us a
    // row.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("10,000 rows of five cell kinds through %d cells of each: %.0f ms (%.1f us a row)\n", poolSize,
                seconds * 1e3, seconds * 1e6 / 10'000);
    // The readings were converted to double, so a heap that shrank prints a negative growth
    // instead of wrapping round.
    std::printf("heap in use: %.2f MiB after 1,000 rows, %.2f MiB after 10,000 rows (growth %.1f KiB)\n",
                mebibytes(afterThousand), mebibytes(afterTenThousand), (afterTenThousand - afterThousand) / 1024.0);
    // The bound is relative to the earlier reading: 20 MiB after 1,000 rows leaves room for 21 MiB
    // after 10,000.
    talvik::bench::Figure{"cell reuse heap: 10,000 rows vs 1,000", mebibytes(afterTenThousand),
                          mebibytes(afterThousand), "MiB", "<= 1.05"}
        .print();
  }
  platform::Console::resetSink();
  platform::log::LogSink::resetSink();
  return 0;
}
