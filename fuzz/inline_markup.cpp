// Feeds arbitrary bytes to the quick reader of inline markup: whenever it
// reads them, libxml2 must give the same events.
#include "platform/ui/text/HTMLEvents.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Records the events of a reader in one string, so two readers can be compared by comparing two
// strings. The quick reader goes first; only when it takes the input does the full reader get it
// too, with a recorder of its own.
class Events : public ui::HTMLEventHandler {
public:
  bool startElement(std::string_view name, std::span<const Attribute> attributes) override {
    seen.append("\x01").append(name);
    // An element a with href x is recorded as \x01a\x02href\x03x.
    for (const auto& [key, value] : attributes) seen.append("\x02").append(key).append("\x03").append(value);
    return true;
  }
  void endElement(std::string_view name) override { seen.append("\x04").append(name); }
  // Text gets no marker, so the record is the same whether a reader delivers it in one call or
  // several.
  void characters(std::string_view text) override { seen.append(text); }
  void rawText(std::string_view text) override { seen.append("\x05").append(text); }
  void textBreak() override { seen.append("\x06"); }
  void doctype() override { seen.append("\x07"); }

  std::string seen;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  Events quick;
  if (!ui::readInlineMarkup(html, quick)) {
    // A refusal must come before anything is recorded.
    if (!quick.seen.empty()) __builtin_trap();
    return 0;
  }
  Events parsed;
  ui::readHTML(html, parsed);
  if (quick.seen != parsed.seen) __builtin_trap();
  return 0;
}
