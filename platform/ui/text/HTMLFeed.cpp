#include "platform/ui/text/HTMLFeed.hpp"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlstring.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ui {

namespace {

// libxml2 reads at most this many characters of a name; the rest start the next attribute.
constexpr std::size_t maxNameLength = 100;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameStart(char c) { return isLetter(c) || c == '_' || c == ':' || c == '.'; }
bool isNameCharacter(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-'; }
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string loweredName(std::string_view name) {
  std::string result(name);
  for (char& c : result) c = lowered(c);
  return result;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
    if (lowered(text[i]) != lowerPrefix[i]) return false;
  return true;
}

// Elements whose content libxml2 reads as raw text up to their end tag.
bool isRaw(std::string_view name) { return name == "script" || name == "style"; }

bool isVoid(const std::string& name) {
  const htmlElemDesc* description = htmlTagLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
  return description && description->empty;
}

// Whether libxml2 closes an open `older` element when `newer` starts.
bool closesOnStart(const std::string& newer, const std::string& older) {
  if (newer == older) {
    // libxml2's table answers only for two names; these close their own kind.
    static constexpr std::array<std::string_view, 10> selfClosing = {"a", "colgroup", "form", "li", "option",
                                                                     "p", "tbody",    "td",   "th", "tr"};
    return std::find(selfClosing.begin(), selfClosing.end(), newer) != selfClosing.end();
  }
  xmlNode started{};
  started.name = reinterpret_cast<const xmlChar*>(newer.c_str());
  return htmlAutoCloseTag(nullptr, reinterpret_cast<const xmlChar*>(older.c_str()), &started) == 1;
}

struct TagAttribute {
  std::string_view name;  // as written
  std::string_view text;  // from its name to the end of its value
  bool complete = true;   // false when a quoted value runs to the end of the tag unclosed
};

struct StartTag {
  std::string_view name;
  std::size_t end = 0;       // just past the tag
  bool closed = false;       // by ">" or "/>", not by a NUL or the end of the text
  bool selfClosing = false;  // by "/>"
};

class TagReader {
public:
  explicit TagReader(std::string_view html) : html_(html) {}

  // The start tag at `at` ("<" and a letter), each attribute given to `found`.
  template <typename Found>
  StartTag startTag(std::size_t at, Found&& found) {
    StartTag tag;
    position_ = at + 1;
    tag.name = name();
    skipBlanks();
    while (!endsStartTag()) {
      if (isNameStart(current())) {
        found(attribute());
      } else {
        // Not an attribute: libxml2 passes over it up to a blank or the tag's end.
        while (!endsStartTag() && !isBlank(current())) ++position_;
      }
      skipBlanks();
    }
    if (current() == '>') {
      tag.closed = true;
      ++position_;
    } else if (current() == '/') {
      tag.closed = tag.selfClosing = true;
      position_ += 2;
    }
    tag.end = position_;
    return tag;
  }

  // The end tag at `at` ("</"): its name, empty when none follows, where
  // libxml2 takes only the "</"; and where it ends.
  std::pair<std::string_view, std::size_t> endTag(std::size_t at) {
    position_ = at + 2;
    if (!isNameStart(current())) return {{}, position_};
    const std::string_view tagName = name();
    skipBlanks();
    // Anything before the ">" is passed over.
    while (current() != '\0' && current() != '>') ++position_;
    // A NUL ends the parse, so it is left for the parser to meet.
    if (current() == '>') ++position_;
    return {tagName, position_};
  }

private:
  char current() const { return position_ < html_.size() ? html_[position_] : '\0'; }
  char next() const { return position_ + 1 < html_.size() ? html_[position_ + 1] : '\0'; }
  bool endsStartTag() const { return current() == '\0' || current() == '>' || (current() == '/' && next() == '>'); }
  void skipBlanks() {
    while (position_ < html_.size() && isBlank(html_[position_])) ++position_;
  }

  std::string_view name() {
    const std::size_t begin = position_;
    while (position_ < html_.size() && position_ - begin < maxNameLength && isNameCharacter(html_[position_]))
      ++position_;
    return html_.substr(begin, position_ - begin);
  }

  TagAttribute attribute() {
    TagAttribute result;
    const std::size_t begin = position_;
    result.name = name();
    std::size_t end = position_;
    skipBlanks();
    if (current() == '=') {
      ++position_;
      skipBlanks();
      result.complete = value();
      end = position_;
    }
    result.text = html_.substr(begin, end - begin);
    return result;
  }

  // Passes over a value; false when its quote is not closed.
  bool value() {
    const char quote = current();
    if (quote == '"' || quote == '\'') {
      ++position_;
      while (current() != '\0' && current() != quote) ++position_;
      if (current() != quote) return false;
      ++position_;
      return true;
    }
    while (current() != '\0' && current() != '>' && !isBlank(current())) ++position_;
    return true;
  }

  std::string_view html_;
  std::size_t position_ = 0;
};

// The end of the comment at `at`: libxml2 ends one at "-->" or "--!>", and
// an unclosed one at the end of the text.
std::size_t commentEnd(std::string_view html, std::size_t at) {
  std::size_t from = at + 4;
  while (true) {
    const std::size_t dashes = html.find("--", from);
    if (dashes == std::string_view::npos) return html.size();
    const std::string_view after = html.substr(dashes + 2);
    if (after.starts_with('>')) return dashes + 3;
    if (after.starts_with("!>")) return dashes + 4;
    from = dashes + 1;
  }
}

std::size_t pastNextGreaterThan(std::string_view html, std::size_t from) {
  const std::size_t found = html.find('>', from);
  return found == std::string_view::npos ? html.size() : found + 1;
}

// Whether libxml2 reads a name from the start of `text`: an ASCII letter,
// "_" or ":", or a character it counts as a letter. Bytes that are no UTF-8
// count as one, as they did before they were told apart.
bool startsName(std::string_view text) {
  if (text.empty()) return false;
  const char first = text.front();
  if (static_cast<unsigned char>(first) < 0x80) return isLetter(first) || first == '_' || first == ':';
  int length = static_cast<int>(std::min<std::size_t>(text.size(), 4));
  const int character = xmlGetUTF8Char(reinterpret_cast<const unsigned char*>(text.data()), &length);
  return character < 0 || xmlIsLetter(character);
}

// The end of the doctype at `at`: libxml2 reads its name and the quoted
// identifiers after PUBLIC or SYSTEM, a ">" inside them included, then passes
// over anything up to a ">", which it takes, or a NUL, which it leaves.
std::size_t doctypeEnd(std::string_view html, std::size_t at) {
  std::size_t position = at + 9;  // "<!DOCTYPE"
  auto current = [&] { return position < html.size() ? html[position] : '\0'; };
  auto skipBlanks = [&] {
    while (isBlank(current())) ++position;
  };
  auto skipLiteral = [&] {
    const char quote = current();
    if (quote != '"' && quote != '\'') return false;
    ++position;
    while (current() != '\0' && current() != quote) ++position;
    if (current() == quote) ++position;
    return true;
  };
  skipBlanks();
  if (startsName(html.substr(std::min(position, html.size()))))
    while (isNameCharacter(current()) || static_cast<unsigned char>(current()) >= 0x80) ++position;
  skipBlanks();
  const std::string_view rest = html.substr(std::min(position, html.size()));
  const bool isPublic = startsWithIgnoringCase(rest, "public");
  if (isPublic || startsWithIgnoringCase(rest, "system")) {
    position += 6;
    skipBlanks();
    if (skipLiteral() && isPublic) {
      skipBlanks();
      skipLiteral();
    }
  }
  while (current() != '\0' && current() != '>') ++position;
  if (current() == '>') ++position;
  return position;
}

// How far an end tag reaches: libxml2 closes the elements above the one it
// names only while none of them ranks higher than that one. Most rank lowest.
constexpr int lowestRank = 100;
constexpr std::array<int, 7> higherRanks = {150, 160, 170, 180, 190, 200, 220};

int endRank(std::string_view name) {
  if (name.size() < 2 || name.size() > 5) return lowestRank;
  static constexpr std::pair<std::string_view, int> ranks[] = {
      {"div", 150},   {"td", 160},    {"th", 160},   {"tr", 170},   {"thead", 180}, {"tbody", 180},
      {"tfoot", 180}, {"table", 190}, {"head", 200}, {"body", 200}, {"html", 220},
  };
  for (const auto& [ranked, rank] : ranks)
    if (ranked == name) return rank;
  return lowestRank;
}

std::size_t rankLevel(int rank) {
  return static_cast<std::size_t>(std::find(higherRanks.begin(), higherRanks.end(), rank) - higherRanks.begin());
}

// Goes through the document keeping the elements libxml2 would hold, so as to
// know where script and style content ends, and writes what the parser is to
// be given where that differs from the document.
class ParserInput {
public:
  ParserInput(std::string_view html, const HTMLReading& reading)
      : html_(html), reading_(reading), bounded_(reading.maxNesting.has_value()), tags_(html) {
    // The parser reads the document inside a body of its own.
    if (!bounded_) {
      open(htmlKind, true);
      open(bodyKind, true);
    }
  }

  std::optional<std::string> make() {
    while (position_ < html_.size()) {
      if (raw_ != noKind) {
        rawContent();
        continue;
      }
      const std::size_t markup = std::min(html_.find('<', position_), html_.size());
      text(markup);
      position_ = markup;
      if (markup < html_.size()) this->markup();
    }
    if (!changed_) return std::nullopt;
    output_.append(html_.substr(copied_));
    return std::move(output_);
  }

private:
  using Kind = std::uint32_t;  // elements of one name
  static constexpr Kind noKind = ~Kind{0};
  // The first kinds, in this order.
  static constexpr Kind htmlKind = 0, headKind = 1, bodyKind = 2, paragraphKind = 3;

  // What libxml2 makes of elements of one name, worked out once per name:
  // documents have many elements of few names.
  struct KindInfo {
    std::string name;
    int rank;
    bool empty;
    bool raw;
    std::vector<std::size_t> openAt;  // where elements of the name are open
  };

  struct Open {
    Kind kind;
    bool given;  // to the parser; those left out lie above all given ones
  };

  bool isDocumentKind(Kind kind) const { return kind <= bodyKind; }

  // The kind of elements named `name`, made known on first use unless `make` is false.
  Kind kindOf(std::string_view name, bool make = true) {
    loweredName_.assign(name);
    for (char& c : loweredName_) c = lowered(c);
    const auto found = kinds_.find(loweredName_);
    if (found != kinds_.end()) return found->second;
    if (!make) return noKind;
    const auto kind = static_cast<Kind>(infos_.size());
    infos_.push_back({loweredName_, endRank(loweredName_), isVoid(loweredName_), isRaw(loweredName_), {}});
    kinds_.emplace(loweredName_, kind);
    return kind;
  }

  bool closes(Kind newer, Kind older) {
    const std::uint64_t pair = static_cast<std::uint64_t>(newer) << 32 | older;
    const auto found = closes_.find(pair);
    if (found != closes_.end()) return found->second;
    return closes_[pair] = closesOnStart(infos_[newer].name, infos_[older].name);
  }

  // Text outside the body or head gets an implied paragraph, as libxml2 gives it one.
  // In the plain form the body never ends, so the paragraph is given.
  void text(std::size_t end) {
    if (bounded_ ? !bodyEnded_ || !open_.empty()
                 : !open_.empty() && open_.back().kind != htmlKind && open_.back().kind != headKind)
      return;
    const std::string_view text = html_.substr(position_, end - position_);
    if (std::all_of(text.begin(), text.end(), isBlank)) return;
    if (bounded_) replace(position_, "<p>");
    if (open_.empty() && !bounded_) open(htmlKind, true);
    open(paragraphKind, true);
  }

  void markup() {
    const std::string_view rest = html_.substr(position_);
    const char next = rest.size() > 1 ? rest[1] : '\0';
    if (isLetter(next)) return startTag();
    // Right after a doctype libxml2 takes an end tag or another "<!" but a comment as text.
    if (position_ == doctypeEnd_ && (next == '/' || (next == '!' && !rest.starts_with("<!--"))))
      return unparsed(position_ + 1, "&lt;");
    if (next == '/') return endTag();
    if (rest.starts_with("<!--")) return unparsed(commentEnd(html_, position_), "<!---->");
    if (next == '!' && startsWithIgnoringCase(rest.substr(2), "doctype")) {
      doctypeEnd_ = doctypeEnd(html_, position_);
      return unparsed(doctypeEnd_, "");
    }
    if (next == '?') {
      // libxml2 takes a "<?" that no name follows as nothing.
      if (startsName(rest.substr(2))) return unparsed(pastNextGreaterThan(html_, position_), "<!---->");
      return unparsed(position_ + 2, "");
    }
    // A "<" that starts nothing is text.
    unparsed(position_ + 1, "&lt;");
  }

  // Passes over what ends at `end`, given as `plain` in the plain form.
  void unparsed(std::size_t end, std::string_view plain) {
    if (bounded_)
      replace(end, plain);
    else
      position_ = end;
  }

  void replace(std::size_t end, std::string_view with) {
    if (!changed_) output_.reserve(html_.size() + with.size());
    output_.append(html_.substr(copied_, position_ - copied_));
    // libxml2 stops reading at a NUL that follows markup but reads one in text
    // as a blank: markup left out before a NUL stays for it to stop at.
    if (with.empty() && end < html_.size() && html_[end] == '\0') with = html_.substr(position_, end - position_);
    output_.append(with);
    copied_ = position_ = end;
    changed_ = true;
  }

  void startTag() {
    std::size_t count = 0;
    const StartTag tag = tags_.startTag(position_, [&count](const TagAttribute&) { ++count; });
    const Kind kind = kindOf(tag.name);
    std::string given;
    while (!open_.empty() && closes(kind, open_.back().kind)) closeTop(given);
    if (isDocumentKind(kind) && (bounded_ || misplaced(kind))) {
      // libxml2 passes over misplaced ones, and over their end tags; the plain form has none.
      ++misplaced_;
      if (bounded_) return replace(tag.end, given);
      position_ = tag.end;
      return;
    }
    if (!bounded_ && open_.empty() && kind != htmlKind) open(htmlKind, true);
    const KindInfo& info = infos_[kind];
    const bool opens = tag.closed && !tag.selfClosing && !info.empty;
    // Nothing opens inside script or style, so they may go one past the bound.
    const bool give = !bounded_ || !opens || givenCount_ < *reading_.maxNesting || info.raw;
    if (opens) {
      if (info.raw) raw_ = kind;
      open(kind, give);
    }
    if (bounded_) {
      if (give) given += plainTag(tag, tag.closed && !tag.selfClosing ? ">" : "/>");
      return replace(tag.end, given);
    }
    if (count > reading_.maxAttributes) return replace(tag.end, plainTag(tag, sourceEnding(tag)));
    position_ = tag.end;
  }

  bool misplaced(Kind kind) const {
    if (kind == htmlKind) return !open_.empty();
    if (kind == headKind) return open_.size() != 1;
    return isOpen(bodyKind);
  }

  std::string_view sourceEnding(const StartTag& tag) const {
    if (!tag.closed) return "";
    return tag.selfClosing ? "/>" : ">";
  }

  // The tag with only the attributes kept, the first of each name.
  std::string plainTag(const StartTag& tag, std::string_view ending) {
    std::string result = "<" + std::string(tag.name);
    std::vector<std::string_view> taken;
    tags_.startTag(position_, [&](const TagAttribute& attribute) {
      const auto& kept = reading_.keptAttributes;
      const auto wanted = std::find(kept.begin(), kept.end(), loweredName(attribute.name));
      if (!attribute.complete || wanted == kept.end() || std::find(taken.begin(), taken.end(), *wanted) != taken.end())
        return;
      taken.push_back(*wanted);
      result.append(" ").append(attribute.text);
    });
    result.append(ending);
    return result;
  }

  void endTag() {
    const auto [name, end] = tags_.endTag(position_);
    const Kind kind = name.empty() ? noKind : kindOf(name, false);
    std::string given;
    if (kind == noKind) {
      // Nothing of that name was ever opened.
    } else if (isDocumentKind(kind) && misplaced_ > 0) {
      --misplaced_;
    } else if (bounded_ && isDocumentKind(kind)) {
      // The body of the plain form stays open, but what the tag would close
      // closes: all, unless the body has ended already.
      if (kind == htmlKind || (kind == bodyKind && !bodyEnded_)) {
        while (!open_.empty()) closeTop(given);
        bodyEnded_ = true;
      }
    } else if (reaches(kind)) {
      while (true) {
        const bool named = open_.back().kind == kind;
        closeTop(given);
        if (named) break;
      }
    }
    if (bounded_)
      replace(end, given);
    else
      position_ = end;
    if (raw_ != noKind && !isOpen(raw_)) raw_ = noKind;
  }

  // Whether an end tag for elements of `kind` closes an open one.
  bool reaches(Kind kind) const {
    if (!isOpen(kind)) return false;
    const std::size_t innermost = infos_[kind].openAt.back();
    const int rank = infos_[kind].rank;
    for (std::size_t level = 0; level < higherRanks.size(); ++level)
      if (higherRanks[level] > rank && !rankedAt_[level].empty() && rankedAt_[level].back() > innermost) return false;
    return true;
  }

  bool isOpen(Kind kind) const { return !infos_[kind].openAt.empty(); }

  // Script or style content. libxml2 reads it as text up to an end tag that
  // names the element, but takes any end tag that comes first as one, and
  // closes the element when a start tag that closes it comes first.
  void rawContent() {
    const std::string_view rest = html_.substr(position_);
    if (rest.starts_with("</")) return endTag();
    if (rest.size() > 1 && rest[0] == '<' && isLetter(rest[1])) {
      std::size_t end = 1;
      while (end < rest.size() && end <= maxNameLength && isNameCharacter(rest[end]) && rest[end] != '.') ++end;
      if (closes(kindOf(rest.substr(1, end - 1)), raw_)) {
        raw_ = noKind;
        std::string given;
        closeTop(given);
        if (bounded_) replace(position_, given);
        return;
      }
    }
    const std::string_view rawName = infos_[raw_].name;
    for (std::size_t from = position_;; from += 2) {
      from = html_.find("</", from);
      if (from == std::string_view::npos || startsWithIgnoringCase(html_.substr(from + 2), rawName)) {
        position_ = std::min(from, html_.size());
        return;
      }
    }
  }

  void open(Kind kind, bool given) {
    KindInfo& info = infos_[kind];
    info.openAt.push_back(open_.size());
    if (info.rank != lowestRank) rankedAt_[rankLevel(info.rank)].push_back(open_.size());
    if (given) ++givenCount_;
    open_.push_back({kind, given});
  }

  // Closes the innermost open element, adding the end tag the parser is given for it to `given`.
  void closeTop(std::string& given) {
    const Open top = open_.back();
    open_.pop_back();
    KindInfo& info = infos_[top.kind];
    info.openAt.pop_back();
    if (info.rank != lowestRank) rankedAt_[rankLevel(info.rank)].pop_back();
    if (!top.given) return;
    --givenCount_;
    if (bounded_) given.append("</").append(info.name).append(">");
  }

  std::string_view html_;
  const HTMLReading& reading_;
  const bool bounded_;
  TagReader tags_;
  std::size_t position_ = 0;
  std::size_t copied_ = 0;  // what comes before is in output_, once something changed
  bool changed_ = false;
  std::string output_;
  std::vector<KindInfo> infos_ = {{"html", endRank("html"), false, false, {}},
                                  {"head", endRank("head"), false, false, {}},
                                  {"body", endRank("body"), false, false, {}},
                                  {"p", lowestRank, false, false, {}}};
  std::unordered_map<std::string, Kind> kinds_ = {
      {"html", htmlKind}, {"head", headKind}, {"body", bodyKind}, {"p", paragraphKind}};
  std::unordered_map<std::uint64_t, bool> closes_;
  std::string loweredName_;
  Kind raw_ = noKind;  // the script or style element whose content this is
  std::vector<Open> open_;
  std::array<std::vector<std::size_t>, higherRanks.size()> rankedAt_;  // where each higher rank is open
  std::size_t givenCount_ = 0;
  std::size_t doctypeEnd_ = std::string_view::npos;
  bool bodyEnded_ = false;     // in the plain form, by an end tag of the body or the document
  std::size_t misplaced_ = 0;  // html, head and body tags passed over, whose end tags are too
};

}  // namespace

std::optional<std::string> parserInput(std::string_view html, const HTMLReading& reading) {
  return ParserInput(html, reading).make();
}

}  // namespace ui
