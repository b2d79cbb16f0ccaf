#include "platform/ui/text/HTMLEvents.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/text/HTMLFeed.hpp"

namespace ui {

namespace {

std::string_view view(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : std::string_view(); }

HTMLEventHandler& handlerOf(void* context) {
  return *static_cast<HTMLEventHandler*>(static_cast<htmlParserCtxtPtr>(context)->_private);
}

void startElement(void* context, const xmlChar* name, const xmlChar** pairs) {
  std::vector<HTMLEventHandler::Attribute> attributes;
  for (; pairs && pairs[0]; pairs += 2) attributes.emplace_back(view(pairs[0]), view(pairs[1]));
  if (!handlerOf(context).startElement(view(name), attributes)) xmlStopParser(static_cast<htmlParserCtxtPtr>(context));
}

void endElement(void* context, const xmlChar* name) { handlerOf(context).endElement(view(name)); }

void characters(void* context, const xmlChar* text, int length) {
  handlerOf(context).characters({reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)});
}

void rawText(void* context, const xmlChar* text, int length) {
  handlerOf(context).rawText({reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)});
}

void comment(void* context, const xmlChar*) { handlerOf(context).textBreak(); }

void processingInstruction(void* context, const xmlChar*, const xmlChar*) { handlerOf(context).textBreak(); }

void internalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*) { handlerOf(context).doctype(); }

struct ContextRelease {
  void operator()(htmlParserCtxtPtr context) const { htmlFreeParserCtxt(context); }
};

// The document read out to the parser piece by piece, so that no copy of the
// whole text is made: an explicit body first, which keeps the parser from
// wrapping leading text in an implied paragraph, then the text.
struct DocumentSource {
  std::string_view pieces[2];
  std::size_t piece = 0;
  std::size_t offset = 0;

  static int read(void* context, char* buffer, int length) {
    auto& source = *static_cast<DocumentSource*>(context);
    int written = 0;
    while (written < length && source.piece < 2) {
      const std::string_view rest = source.pieces[source.piece].substr(source.offset);
      const std::size_t count = std::min<std::size_t>(rest.size(), static_cast<std::size_t>(length - written));
      std::copy_n(rest.data(), count, buffer + written);
      written += static_cast<int>(count);
      source.offset += count;
      if (source.offset == source.pieces[source.piece].size()) {
        ++source.piece;
        source.offset = 0;
      }
    }
    return written;
  }
};

}  // namespace

bool readHTML(std::string_view html, HTMLEventHandler& handler, const HTMLReading& reading) {
  std::unique_ptr<htmlParserCtxt, ContextRelease> context(htmlNewParserCtxt());
  if (!context) return false;
  htmlSAXHandler& sax = *context->sax;
  sax = htmlSAXHandler{};
  sax.startElement = startElement;
  sax.endElement = endElement;
  // The parser keeps blanks by default and gives them here too.
  sax.characters = sax.ignorableWhitespace = characters;
  sax.cdataBlock = rawText;
  sax.comment = comment;
  sax.processingInstruction = processingInstruction;
  sax.internalSubset = internalSubset;
  // The callbacks get the parser context, which carries the handler.
  context->_private = &handler;
  const std::optional<std::string> rewritten = parserInput(html, reading);
  DocumentSource source{{"<body>", rewritten ? std::string_view(*rewritten) : html}};
  htmlDocPtr document = htmlCtxtReadIO(
      context.get(), DocumentSource::read, nullptr, &source, nullptr, "UTF-8",
      HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | HTML_PARSE_COMPACT);
  if (document) xmlFreeDoc(document);
  return true;
}

namespace {

constexpr std::size_t maxInlineDepth = 100;
constexpr std::size_t maxPiece = 4096;

struct Entity {
  std::string_view name;
  std::string_view text;
};
constexpr std::array<Entity, 5> entities = {
    {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\xC2\xA0"}}};

// The length of the character at the start of `text` when it is one libxml2
// reads as itself, else 0: printable ASCII, tab, newline, and well-formed
// UTF-8 above the C1 controls that is no surrogate or noncharacter.
std::size_t plainCharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return (lead >= 0x20 && lead < 0x7F) || lead == '\t' || lead == '\n' ? 1 : 0;
  std::size_t length = 0;
  char32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (next & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < smallest[length] || codePoint > 0x10FFFF) return 0;
  if (codePoint < 0xA0 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  if ((codePoint >= 0xFDD0 && codePoint <= 0xFDEF) || (codePoint & 0xFFFE) == 0xFFFE) return 0;
  return length;
}

class InlineMarkupReader {
public:
  InlineMarkupReader(std::string_view html, HTMLEventHandler* handler) : html_(html), handler_(handler) {}

  // With no handler it only checks that the whole text can be read.
  bool read() {
    start("html", {});
    start("body", {});
    while (position_ < html_.size()) {
      const char next = html_[position_];
      const bool read = next == '<' ? tag() : next == '&' ? entity() : text();
      if (!read) return false;
    }
    while (!open_.empty()) {
      end(open_.back());
      open_.pop_back();
    }
    end("body");
    end("html");
    return true;
  }

private:
  bool text() {
    const std::size_t begin = position_;
    if (handler_) {
      // The check went through this text already.
      while (position_ < html_.size() && html_[position_] != '<' && html_[position_] != '&') ++position_;
      givePieces(html_.substr(begin, position_ - begin));
      return true;
    }
    while (position_ < html_.size()) {
      const auto next = static_cast<unsigned char>(html_[position_]);
      if (next == '<' || next == '&') break;
      if (next >= 0x20 && next < 0x7F) {
        ++position_;
        continue;
      }
      const std::size_t length = plainCharacterLength(html_.substr(position_));
      if (length == 0) return false;
      position_ += length;
    }
    return true;
  }

  // Text goes out in pieces of a few kilobytes, cut between characters, as
  // libxml2 gives it, so that a handler needs no room for a whole long text.
  void givePieces(std::string_view text) {
    while (text.size() > maxPiece) {
      std::size_t cut = maxPiece;
      while ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      handler_->characters(text.substr(0, cut));
      text.remove_prefix(cut);
    }
    handler_->characters(text);
  }

  bool entity() {
    const std::string_view rest = html_.substr(position_);
    for (const auto& [name, text] : entities) {
      if (rest.starts_with(name)) {
        if (handler_) handler_->characters(text);
        position_ += name.size();
        return true;
      }
    }
    return false;
  }

  bool tag() {
    const std::string_view rest = html_.substr(position_);
    if (rest.size() > 1 && rest[1] == '/') return closingTag(rest);
    // The name is read once and told apart by its length and letters.
    std::size_t nameEnd = 1;
    while (nameEnd < rest.size() && rest[nameEnd] >= 'a' && rest[nameEnd] <= 'z') ++nameEnd;
    const std::string_view name = rest.substr(1, nameEnd - 1);
    const std::string_view after = rest.substr(nameEnd);
    if (name == "br") return lineBreak(after);
    const std::string_view known = inlineTag(name);
    if (known.empty()) return false;
    std::size_t length = nameEnd;
    std::string_view style;
    if (after.starts_with('>'))
      ++length;
    else if (known == "span")
      length = styledSpanLength(rest, style);
    else
      return false;
    if (length == 0 || open_.size() >= maxInlineDepth) return false;
    const HTMLEventHandler::Attribute attribute{"style", style};
    start(known, style.data() ? std::span(&attribute, 1) : std::span<const HTMLEventHandler::Attribute>());
    open_.push_back(known);
    position_ += length;
    return true;
  }

  // `<br>`, `<br/>` or `<br />`, given what follows the name.
  bool lineBreak(std::string_view after) {
    const std::size_t length = after.starts_with('>')     ? 1
                               : after.starts_with("/>")  ? 2
                               : after.starts_with(" />") ? 3
                                                          : 0;
    if (length == 0) return false;
    start("br", {});
    end("br");
    position_ += 3 + length;
    return true;
  }

  bool closingTag(std::string_view rest) {
    if (open_.empty()) return false;
    const std::string_view name = open_.back();
    if (rest.size() < name.size() + 3 || !sameName(rest.substr(2, name.size()), name) || rest[2 + name.size()] != '>')
      return false;
    end(name);
    position_ += 3 + name.size();
    open_.pop_back();
    return true;
  }

  // The inline tag of that name, else empty. Picked by length and a letter:
  // every tag of a formatted text is looked up here.
  static std::string_view inlineTag(std::string_view name) {
    const auto is = [name](std::string_view tag) { return sameName(tag, name) ? tag : std::string_view(); };
    switch (name.size()) {
      case 1:
        switch (name[0]) {
          case 'b': return "b";
          case 'i': return "i";
          case 'u': return "u";
          case 's': return "s";
          default: return {};
        }
      case 2: return is("em");
      case 3:
        switch (name[0]) {
          case 'i': return is("ins");
          case 'd': return is("del");
          case 'v': return is("var");
          default: return {};
        }
      case 4: return name[0] == 'c' ? is("cite") : is("span");
      case 6: return name[3] == 'o' ? is("strong") : is("strike");
      default: return {};
    }
  }

  // Tag names are a few letters: comparing them in place costs less than a call to memcmp.
  static bool sameName(std::string_view one, std::string_view other) {
    if (one.size() != other.size()) return false;
    for (std::size_t i = 0; i < one.size(); ++i)
      if (one[i] != other[i]) return false;
    return true;
  }

  // `<span style="...">`, blanks between: its length, and the style, else 0.
  static std::size_t styledSpanLength(std::string_view rest, std::string_view& style) {
    std::size_t at = 5;
    const std::size_t blanks = rest.find_first_not_of(' ', at);
    if (blanks == at || blanks == std::string_view::npos) return 0;
    at = blanks;
    constexpr std::string_view opening = "style=\"";
    if (!rest.substr(at).starts_with(opening)) return 0;
    at += opening.size();
    const std::size_t valueBegin = at;
    while (at < rest.size() && rest[at] != '"') {
      if (rest[at] == '&' || rest[at] == '<' || rest[at] == '>') return 0;
      const std::size_t length = plainCharacterLength(rest.substr(at));
      if (length == 0 || rest[at] == '\t' || rest[at] == '\n') return 0;
      at += length;
    }
    if (at >= rest.size()) return 0;
    style = rest.substr(valueBegin, at - valueBegin);
    at = rest.find_first_not_of(' ', at + 1);
    if (at == std::string_view::npos || rest[at] != '>') return 0;
    return at + 1;
  }

  void start(std::string_view name, std::span<const HTMLEventHandler::Attribute> attributes) {
    // Once stopped, the rest is only gone through: it was checked already.
    if (handler_ && !handler_->startElement(name, attributes)) handler_ = nullptr;
  }
  void end(std::string_view name) {
    if (handler_) handler_->endElement(name);
  }

  std::string_view html_;
  HTMLEventHandler* handler_;
  std::size_t position_ = 0;
  std::vector<std::string_view> open_;
};

}  // namespace

bool readInlineMarkup(std::string_view html, HTMLEventHandler& handler) {
  if (!InlineMarkupReader(html, nullptr).read()) return false;
  return InlineMarkupReader(html, &handler).read();
}

}  // namespace ui
