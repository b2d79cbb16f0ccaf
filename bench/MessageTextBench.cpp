// Converting message texts to attributed text and showing them in an incoming
// message cell, per KB of text, at 10 KB, 100 KB and 1 MB (decimal), in five
// shapes: one plain paragraph, many short lines, many formatted runs, elements
// nested far past what the HTML parser holds, and one tag with many attributes.
// The cost per KB must stay flat as the text grows (1 MB within 2x of
// 10 KB), and no shape may cost more than 3x the plain paragraph.
//
//   build/bench/bench/message_text_bench [--max-kb N]
//
// --max-kb leaves out the larger sizes, for code too slow to measure them.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Talvik/ui/cells/IncomingMessageCell.hpp"
#include "Talvik/ui/kit/HTMLText.hpp"
#include "bench/support/Figure.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/log/LogSink.hpp"
#include "platform/ui/app/Window.hpp"

using namespace talvik;

namespace {

struct Shape {
  const char* name;
  std::function<std::string(int)> unit;  // the i-th piece of the text
  std::string end = "";                  // after the last piece
};

const Shape shapes[] = {
    {"plain paragraph", [](int) { return std::string("words of one long paragraph "); }},
    {"short lines", [](int i) { return "line " + std::to_string(i) + "<br>"; }},
    {"formatted runs", [](int i) { return "<b>Item " + std::to_string(i) + "</b> text <i>more</i><br>"; }},
    {"deep nesting", [](int i) { return "<span>line " + std::to_string(i) + "<br>"; }},
    // libxml2 checks each end tag against every open element.
    {"stray end tags past deep nesting",
     [](int i) {
       std::string unit = "</b>x";
       if (i == 0)
         for (int depth = 0; depth < 300; ++depth) unit.insert(0, "<span>");
       return unit;
     }},
    {"many attributes in one tag", [](int i) { return (i == 0 ? "<b" : "") + (" a" + std::to_string(i) + "=1"); },
     ">text</b>"},
};

struct Size {
  const char* name;
  std::size_t bytes;
};

const Size sizes[] = {{"10 KB", 10'000}, {"100 KB", 100'000}, {"1 MB", 1'000'000}};

std::string textOf(const Shape& shape, std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) text += shape.unit(i);
  return text + shape.end;
}

// The best time of one run of `work`, in seconds: at least three runs and
// half a second in all, unless one run alone takes longer than that.
double bestSeconds(const std::function<void()>& work) {
  double best = 1e300;
  double total = 0;
  for (int round = 0; round < 3 || total < 0.5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, seconds);
    total += seconds;
    if (round == 0 && seconds > 0.5) break;
  }
  return best;
}

double convertSeconds(const std::string& text) {
  return bestSeconds([&] {
    if (!htmlToAttributedString(text)) std::abort();
  });
}

double showSeconds(const std::string& text) {
  auto window = ui::Window::make();
  auto cell = IncomingMessageCell::make();
  cell->setFrame(ui::Rect::make(0, 0, 375, 200));
  window->addSubview(cell);
  const auto message = ChatMessage::make({.id = "long", .text = text});
  return bestSeconds([&] {
    cell->prepareForReuse();
    cell->chatMessage = message;
    cell->updateMessageText(*message);
    cell->updateSources(*message);
  });
}

struct Action {
  const char* name;
  double (*seconds)(const std::string&);
};

const Action actions[] = {{"convert", convertSeconds}, {"show in an incoming cell", showSeconds}};

}  // namespace

int main(int argc, char** argv) {
  std::size_t maxBytes = sizes[2].bytes;
  if (argc == 3 && std::strcmp(argv[1], "--max-kb") == 0) maxBytes = std::strtoull(argv[2], nullptr, 10) * 1000;
  platform::Console::setSink([](std::string_view) {});
  platform::log::LogSink::setSink([](const platform::log::LogEntry&) {});
  platform::dispatch::VirtualClock clock;

  for (const auto& action : actions) {
    // Microseconds per KB by shape and size.
    std::map<std::string, std::map<std::string, double>> perKb;
    for (const auto& shape : shapes) {
      for (const auto& size : sizes) {
        if (size.bytes > maxBytes) continue;
        const double seconds = action.seconds(textOf(shape, size.bytes));
        const double micros = seconds * 1e6 / (static_cast<double>(size.bytes) / 1000);
        perKb[shape.name][size.name] = micros;
        std::printf("%s, %s, %s: %.1f ms (%.2f us per KB)\n", action.name, shape.name, size.name, seconds * 1e3,
                    micros);
        std::fflush(stdout);
        const bool plain = &shape == &shapes[0];
        talvik::bench::Figure figure{std::string("text ") + action.name + ", " + shape.name + ", " + size.name, micros,
                                     std::nullopt, "us/KB"};
        if (!plain) {
          // Beside the plain paragraph of the same size.
          figure.peer = perKb[shapes[0].name][size.name];
          figure.target = "<= 3";
        }
        figure.print();
      }
      const auto& measured = perKb[shape.name];
      std::string top;
      for (const auto& size : sizes)
        if (measured.count(size.name)) top = size.name;
      if (top != sizes[0].name && measured.count(sizes[0].name)) {
        talvik::bench::Figure{std::string("text ") + action.name + ", " + shape.name + ": " + top + " vs " +
                                  sizes[0].name,
                              measured.at(top), measured.at(sizes[0].name), "us/KB", "<= 2"}
            .print();
      }
    }
  }
  platform::Console::resetSink();
  platform::log::LogSink::resetSink();
  return 0;
}
