// Feeds arbitrary bytes to the HTML importer and walks the attributed text
// it gives: runs, attributes at every run start, substrings and deletions.
#include "platform/ui/text/HTMLImporter.hpp"
#include "platform/ui/text/TextRange.hpp"

#include <algorithm>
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
  text->enumerateAttribute(ui::AttributeKey::font, {0, text->length()}, [](const auto&, ui::TextRange, bool&) {});
  // Deleting one unit anywhere, even half a surrogate pair, keeps the text
  // and its length in step.
  for (std::size_t location = 0; location < std::min<std::size_t>(text->length(), 32); ++location) {
    ui::AttributedString edited = *text;
    edited.deleteCharacters({location, 1});
    if (edited.length() != ui::utf16Length(edited.string())) __builtin_trap();
  }
  (void)ui::HTMLImporter::plainText(html);
  return 0;
}
