// Feeds arbitrary bytes to the HTML importer and walks the attributed text
// it gives: runs, attributes at every run start and substrings.
#include "platform/ui/HTMLImporter.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  auto text = ui::HTMLImporter::import(html, {.maxInputBytes = 64 * 1024, .maxDepth = 64});
  if (!text) return 0;
  for (const auto& run : text->runs()) {
    (void)text->attributes(run.range.location);
    (void)text->attributedSubstring(run.range);
  }
  text->enumerateAttribute(ui::AttributeKey::font, {0, text->length()},
                           [](const auto&, ui::TextRange, bool&) {});
  (void)ui::HTMLImporter::plainText(html);
  return 0;
}
