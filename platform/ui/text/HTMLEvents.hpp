#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace ui {

// What an HTML reader tells as it goes through a document, in document order.
// Text may come in several pieces; the views last only for the call.
class HTMLEventHandler {
public:
  using Attribute = std::pair<std::string_view, std::string_view>;

  virtual ~HTMLEventHandler() = default;
  // False stops the reading: no event follows.
  virtual bool startElement(std::string_view name, std::span<const Attribute> attributes) = 0;
  virtual void endElement(std::string_view name) = 0;
  virtual void characters(std::string_view text) = 0;
  // The raw text of a CDATA section (script and style content).
  virtual void rawText(std::string_view text) = 0;
  // A comment or processing instruction: the text before it and the text
  // after it are two texts.
  virtual void textBreak() = 0;
  virtual void doctype() = 0;
};

// How much of a document's markup libxml2 is given. It checks each attribute
// of a start tag against every one before it, and each end tag against every
// open element: many of either would cost the square of their number.
struct HTMLReading {
  // A start tag with more attributes than this keeps only the first of each
  // name in `keptAttributes`.
  std::size_t maxAttributes = 32;
  std::span<const std::string_view> keptAttributes = {};
  // When set, start tags nested deeper than this inside the body are left
  // out, with their end tags, so that their text stays in the element around
  // them; and the parser is given the document in one plain form: start tags
  // with only the first of each name in `keptAttributes`, end tags for all it
  // closes, no html, head, body or doctype, "<" in text as "&lt;", and
  // comments and processing instructions as empty comments. Script and style
  // go one deeper, as nothing can open inside them.
  std::optional<std::size_t> maxNesting = std::nullopt;
};

// Reads `html` as the content of a <body> with libxml2's HTML parser (UTF-8,
// no network, errors recovered), giving its implied <html> and <body> and
// every element it opens or closes. False when libxml2 cannot read it.
bool readHTML(std::string_view html, HTMLEventHandler& handler, const HTMLReading& reading = {});

// Most message texts are text with bold, italic and line breaks, where
// libxml2 has nothing to recover or imply and its parse costs several times
// the text's. This gives exactly the events `readHTML` would give for such a
// text: well-formed UTF-8 without control characters but tab and newline; the
// entities &amp; &lt; &gt; &quot; &nbsp;; <br>, <br/>, <br />; and b, strong, i,
// em, u, ins, s, strike, del, cite, var and span (a span may have one
// double-quoted style) properly nested. For anything else it answers false
// before giving any event.
bool readInlineMarkup(std::string_view html, HTMLEventHandler& handler);

}  // namespace ui
