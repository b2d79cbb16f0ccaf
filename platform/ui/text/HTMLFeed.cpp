#include "platform/ui/text/HTMLFeed.hpp"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <array>
#include <cstddef>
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
    if (position_ < html_.size()) ++position_;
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

bool isDocumentTag(std::string_view name) { return name == "html" || name == "head" || name == "body"; }

// Goes through the document keeping the elements libxml2 would hold, so as to
// know where script and style content ends, and writes what the parser is to
// be given where that differs from the document.
class ParserInput {
public:
  ParserInput(std::string_view html, const HTMLReading& reading)
      : html_(html), reading_(reading), bounded_(reading.maxNesting.has_value()), tags_(html) {
    // The parser reads the document inside a body of its own.
    if (!bounded_) {
      open("html", true);
      open("body", true);
    }
  }

  std::optional<std::string> make() {
    while (position_ < html_.size()) {
      if (!raw_.empty()) {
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
  struct Open {
    std::string name;
    bool given;  // to the parser; those left out lie above all given ones
    int rank;
    std::vector<std::size_t>* positions;  // where elements of its name are open
  };

  // Text outside the body or head gets an implied paragraph, as libxml2 gives it one.
  void text(std::size_t end) {
    if (bounded_ || (!open_.empty() && open_.back().name != "html" && open_.back().name != "head")) return;
    const std::string_view text = html_.substr(position_, end - position_);
    if (std::all_of(text.begin(), text.end(), isBlank)) return;
    if (open_.empty()) open("html", true);
    open("p", true);
  }

  void markup() {
    const std::string_view rest = html_.substr(position_);
    const char next = rest.size() > 1 ? rest[1] : '\0';
    if (isLetter(next)) return startTag();
    if (next == '/') return endTag();
    if (rest.starts_with("<!--")) return unparsed(commentEnd(html_, position_), "<!---->");
    if (next == '!' && startsWithIgnoringCase(rest.substr(2), "doctype"))
      return unparsed(pastNextGreaterThan(html_, position_), "");
    if (next == '?') {
      // libxml2 takes a "<?" that no name follows as nothing.
      const char target = rest.size() > 2 ? rest[2] : '\0';
      if (isLetter(target) || target == '_' || target == ':' || static_cast<unsigned char>(target) >= 0x80)
        return unparsed(pastNextGreaterThan(html_, position_), "<!---->");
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
    output_.append(with);
    copied_ = position_ = end;
    changed_ = true;
  }

  void startTag() {
    std::size_t count = 0;
    const StartTag tag = tags_.startTag(position_, [&count](const TagAttribute&) { ++count; });
    std::string name = loweredName(tag.name);
    std::string given;
    while (!open_.empty() && closesOnStart(name, open_.back().name)) closeTop(given);
    if (isDocumentTag(name) && (bounded_ || misplaced(name))) {
      // libxml2 passes over misplaced ones, and over their end tags; the plain form has none.
      ++misplaced_;
      if (bounded_) return replace(tag.end, given);
      position_ = tag.end;
      return;
    }
    if (!bounded_ && open_.empty() && name != "html") open("html", true);
    const bool opens = tag.closed && !tag.selfClosing && !isVoid(name);
    // Nothing opens inside script or style, so they may go one past the bound.
    const bool give = !bounded_ || !opens || givenCount_ < *reading_.maxNesting || isRaw(name);
    if (opens) {
      if (isRaw(name)) raw_ = name;
      open(std::move(name), give);
    }
    if (bounded_) {
      if (give) given += plainTag(tag, tag.closed && !tag.selfClosing ? ">" : "/>");
      return replace(tag.end, given);
    }
    if (count > reading_.maxAttributes) return replace(tag.end, plainTag(tag, sourceEnding(tag)));
    position_ = tag.end;
  }

  bool misplaced(const std::string& name) const {
    if (name == "html") return !open_.empty();
    if (name == "head") return open_.size() != 1;
    return isOpen("body");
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
    const auto [tagName, end] = tags_.endTag(position_);
    const std::string name = loweredName(tagName);
    std::string given;
    if (isDocumentTag(name) && misplaced_ > 0) {
      --misplaced_;
    } else if (bounded_ && isDocumentTag(name)) {
      // The body of the plain form stays open, but what the tag would close closes.
      if (name != "head")
        while (!open_.empty()) closeTop(given);
    } else if (!name.empty() && reaches(name)) {
      while (true) {
        const bool named = open_.back().name == name;
        closeTop(given);
        if (named) break;
      }
    }
    if (bounded_)
      replace(end, given);
    else
      position_ = end;
    if (!raw_.empty() && !isOpen(raw_)) raw_.clear();
  }

  // Whether an end tag for `name` closes an open element.
  bool reaches(const std::string& name) const {
    const auto found = at_.find(name);
    if (found == at_.end() || found->second.empty()) return false;
    const std::size_t innermost = found->second.back();
    const int rank = endRank(name);
    for (std::size_t level = 0; level < higherRanks.size(); ++level)
      if (higherRanks[level] > rank && !rankedAt_[level].empty() && rankedAt_[level].back() > innermost) return false;
    return true;
  }

  bool isOpen(const std::string& name) const {
    const auto found = at_.find(name);
    return found != at_.end() && !found->second.empty();
  }

  // Script or style content. libxml2 reads it as text up to an end tag that
  // names the element, but takes any end tag that comes first as one, and
  // closes the element when a start tag that closes it comes first.
  void rawContent() {
    const std::string_view rest = html_.substr(position_);
    if (rest.starts_with("</")) return endTag();
    if (rest.size() > 1 && rest[0] == '<' && isLetter(rest[1])) {
      std::size_t end = 1;
      while (end < rest.size() && end <= maxNameLength && isNameCharacter(rest[end]) && rest[end] != '.') ++end;
      if (closesOnStart(loweredName(rest.substr(1, end - 1)), raw_)) {
        raw_.clear();
        std::string given;
        closeTop(given);
        if (bounded_) replace(position_, given);
        return;
      }
    }
    for (std::size_t from = position_;; from += 2) {
      from = html_.find("</", from);
      if (from == std::string_view::npos || startsWithIgnoringCase(html_.substr(from + 2), raw_)) {
        position_ = std::min(from, html_.size());
        return;
      }
    }
  }

  void open(std::string name, bool given) {
    std::vector<std::size_t>& positions = at_[name];
    positions.push_back(open_.size());
    const int rank = endRank(name);
    if (rank != lowestRank) rankedAt_[rankLevel(rank)].push_back(open_.size());
    if (given) ++givenCount_;
    open_.push_back({std::move(name), given, rank, &positions});
  }

  // Closes the innermost open element, adding the end tag the parser is given for it to `given`.
  void closeTop(std::string& given) {
    const Open& top = open_.back();
    top.positions->pop_back();
    if (top.rank != lowestRank) rankedAt_[rankLevel(top.rank)].pop_back();
    if (top.given) {
      --givenCount_;
      if (bounded_) given.append("</").append(top.name).append(">");
    }
    open_.pop_back();
  }

  std::string_view html_;
  const HTMLReading& reading_;
  const bool bounded_;
  TagReader tags_;
  std::size_t position_ = 0;
  std::size_t copied_ = 0;  // what comes before is in output_, once something changed
  bool changed_ = false;
  std::string output_;
  std::string raw_;  // the script or style element whose content this is
  std::vector<Open> open_;
  std::unordered_map<std::string, std::vector<std::size_t>> at_;       // where each name is open
  std::array<std::vector<std::size_t>, higherRanks.size()> rankedAt_;  // where each higher rank is open
  std::size_t givenCount_ = 0;
  std::size_t misplaced_ = 0;  // html, head and body tags passed over, whose end tags are too
};

}  // namespace

std::optional<std::string> parserInput(std::string_view html, const HTMLReading& reading) {
  return ParserInput(html, reading).make();
}

}  // namespace ui
