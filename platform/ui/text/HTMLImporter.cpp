#include "platform/ui/text/HTMLImporter.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/foundation/TextCase.hpp"
#include "platform/foundation/Trimming.hpp"
#include "platform/ui/text/HTMLEvents.hpp"

namespace ui {

namespace {

constexpr double baseFontSize = 12;

std::optional<double> number(std::string_view text) {
  text = platform::trimmingAsciiWhitespace(text);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<Color> parseColor(std::string_view text) {
  const std::string value = platform::asciiLowercased(platform::trimmingAsciiWhitespace(text));
  if (value.size() == 4 || value.size() == 7) {
    if (value[0] == '#' &&
        std::all_of(value.begin() + 1, value.end(), [](unsigned char c) { return std::isxdigit(c); })) {
      auto digit = [&](std::size_t i) { return std::stoi(value.substr(i, 1), nullptr, 16); };
      if (value.size() == 4) return Color::rgba(digit(1) * 17 / 255.0, digit(2) * 17 / 255.0, digit(3) * 17 / 255.0);
      auto pair = [&](std::size_t i) { return std::stoi(value.substr(i, 2), nullptr, 16) / 255.0; };
      return Color::rgba(pair(1), pair(3), pair(5));
    }
  }
  if (value.starts_with("rgb(") && value.ends_with(")")) {
    std::string_view inner(value.data() + 4, value.size() - 5);
    double parts[3];
    for (double& part : parts) {
      auto comma = inner.find(',');
      auto parsed = number(inner.substr(0, comma));
      if (!parsed) return std::nullopt;
      part = std::clamp(*parsed, 0.0, 255.0) / 255.0;
      inner = comma == std::string_view::npos ? std::string_view() : inner.substr(comma + 1);
    }
    return Color::rgba(parts[0], parts[1], parts[2]);
  }
  static const std::pair<const char*, Color> names[] = {
      {"black", Color::black()},      {"white", Color::white()},
      {"red", Color::rgba(1, 0, 0)},  {"green", Color::rgba(0, 128 / 255.0, 0)},
      {"blue", Color::rgba(0, 0, 1)}, {"gray", Color::gray()},
      {"grey", Color::gray()},        {"transparent", Color::clear()},
  };
  for (const auto& [name, color] : names)
    if (value == name) return color;
  return std::nullopt;
}

// The style in force at a point of the document.
struct Style {
  Font font = Font::system(baseFontSize);
  Color color = Color::black();
  std::optional<Color> background;
  bool underline = false;
  bool strikethrough = false;
  std::optional<platform::URL> link;
  double baselineOffset = 0;
  std::optional<TextAlignment> alignment;
  bool preformatted = false;

  bool operator==(const Style&) const = default;

  Attributes attributes() const {
    Attributes result{{AttributeKey::font, font}, {AttributeKey::foregroundColor, color}};
    if (background) result.emplace(AttributeKey::backgroundColor, *background);
    if (underline) result.emplace(AttributeKey::underlineStyle, 1);
    if (strikethrough) result.emplace(AttributeKey::strikethroughStyle, 1);
    if (link) result.emplace(AttributeKey::link, *link);
    if (baselineOffset != 0) result.emplace(AttributeKey::baselineOffset, baselineOffset);
    if (alignment) result.emplace(AttributeKey::paragraphStyle, ParagraphStyle{*alignment});
    return result;
  }
};

std::optional<double> fontSize(std::string_view text, double current) {
  const std::string value = platform::asciiLowercased(platform::trimmingAsciiWhitespace(text));
  auto withUnit = [&](std::string_view unit) -> std::optional<double> {
    if (!std::string_view(value).ends_with(unit)) return std::nullopt;
    return number(std::string_view(value).substr(0, value.size() - unit.size()));
  };
  std::optional<double> size;
  if (auto px = withUnit("px"))
    size = *px;
  else if (auto pt = withUnit("pt"))
    size = *pt * 4 / 3;
  else if (auto em = withUnit("em"))
    size = *em * current;
  else if (auto percent = withUnit("%"))
    size = *percent / 100 * current;
  else
    size = number(value);
  if (!size || *size <= 0) return std::nullopt;
  return std::min(*size, 1000.0);
}

void applyDeclaration(Style& style, std::string_view property, std::string_view value, bool& hidden) {
  const std::string name = platform::asciiLowercased(platform::trimmingAsciiWhitespace(property));
  const std::string lowered = platform::asciiLowercased(platform::trimmingAsciiWhitespace(value));
  if (name == "font-size") {
    if (auto size = fontSize(value, style.font.pointSize)) style.font.pointSize = *size;
  } else if (name == "font-weight") {
    if (lowered == "bold" || lowered == "bolder")
      style.font.weight = FontWeight::bold;
    else if (lowered == "normal" || lowered == "lighter")
      style.font.weight = FontWeight::regular;
    else if (auto weight = number(lowered))
      style.font.weight = *weight >= 600 ? FontWeight::bold : FontWeight::regular;
  } else if (name == "font-style") {
    style.font.italic = lowered == "italic" || lowered == "oblique";
  } else if (name == "color") {
    if (auto color = parseColor(value)) style.color = *color;
  } else if (name == "background-color") {
    if (auto color = parseColor(value)) style.background = *color;
  } else if (name == "text-decoration" || name == "text-decoration-line") {
    if (lowered.find("underline") != std::string::npos) style.underline = true;
    if (lowered.find("line-through") != std::string::npos) style.strikethrough = true;
    if (lowered == "none") style.underline = style.strikethrough = false;
  } else if (name == "vertical-align") {
    if (lowered == "super")
      style.baselineOffset += style.font.pointSize / 3;
    else if (lowered == "sub")
      style.baselineOffset -= style.font.pointSize / 5;
  } else if (name == "text-align") {
    if (lowered == "left")
      style.alignment = TextAlignment::left;
    else if (lowered == "center")
      style.alignment = TextAlignment::center;
    else if (lowered == "right")
      style.alignment = TextAlignment::right;
    else if (lowered == "justify")
      style.alignment = TextAlignment::justified;
  } else if (name == "display") {
    hidden = lowered == "none";
  }
}

void applyStyleAttribute(Style& style, std::string_view css, bool& hidden) {
  while (!css.empty()) {
    auto end = css.find(';');
    std::string_view declaration = css.substr(0, end);
    auto colon = declaration.find(':');
    if (colon != std::string_view::npos)
      applyDeclaration(style, declaration.substr(0, colon), declaration.substr(colon + 1), hidden);
    css = end == std::string_view::npos ? std::string_view() : css.substr(end + 1);
  }
}

// What an element does to the text, found by one lookup of its name.
enum class Tag : std::uint8_t {
  other,
  ignored,
  br,
  bold,
  italic,
  underline,
  strikethrough,
  pre,
  sup,
  sub,
  heading,
  link,
  font,
  listItem,
  unorderedList,
  orderedList,
  block,
};

struct TagInfo {
  Tag tag = Tag::other;
  int headingLevel = 0;  // 1-6 for h1-h6
};

struct NamedTag {
  std::string_view name;
  Tag tag;
};

// The names of each length from three letters on; shorter ones are told apart character by character.
constexpr NamedTag threeLetters[] = {{"img", Tag::ignored}, {"svg", Tag::ignored},   {"div", Tag::block},
                                     {"var", Tag::italic},  {"ins", Tag::underline}, {"del", Tag::strikethrough},
                                     {"pre", Tag::pre},     {"sup", Tag::sup},       {"sub", Tag::sub}};
constexpr NamedTag fourLetters[] = {
    {"head", Tag::ignored}, {"math", Tag::ignored}, {"cite", Tag::italic}, {"font", Tag::font}};
constexpr NamedTag fiveLetters[] = {{"style", Tag::ignored},
                                    {"title", Tag::ignored},
                                    {"embed", Tag::ignored},
                                    {"input", Tag::ignored},
                                    {"table", Tag::block}};
constexpr NamedTag sixLetters[] = {{"script", Tag::ignored}, {"iframe", Tag::ignored}, {"object", Tag::ignored},
                                   {"button", Tag::ignored}, {"select", Tag::ignored}, {"header", Tag::block},
                                   {"footer", Tag::block},   {"strong", Tag::bold},    {"strike", Tag::strikethrough}};
constexpr NamedTag sevenLetters[] = {{"section", Tag::block}, {"article", Tag::block}};
constexpr NamedTag eightLetters[] = {
    {"noscript", Tag::ignored}, {"template", Tag::ignored}, {"textarea", Tag::ignored}};
constexpr NamedTag tenLetters[] = {{"blockquote", Tag::block}};

Tag oneLetterTag(char name) {
  switch (name) {
    case 'b': return Tag::bold;
    case 'i': return Tag::italic;
    case 'u': return Tag::underline;
    case 's': return Tag::strikethrough;
    case 'a': return Tag::link;
    case 'p': return Tag::block;
    default: return Tag::other;
  }
}

Tag twoLetterTag(unsigned char first, unsigned char second) {
  switch (first << 8 | second) {
    case 'b' << 8 | 'r': return Tag::br;
    case 'e' << 8 | 'm': return Tag::italic;
    case 't' << 8 | 'r': return Tag::block;
    case 'l' << 8 | 'i': return Tag::listItem;
    case 'u' << 8 | 'l': return Tag::unorderedList;
    case 'o' << 8 | 'l': return Tag::orderedList;
    default: return Tag::other;
  }
}

// Elements come by the thousand in a long text: a switch on the length and a
// few comparisons cost less than hashing the name.
TagInfo tagInfo(std::string_view name) {
  std::span<const NamedTag> candidates;
  switch (name.size()) {
    case 1: return {oneLetterTag(name[0])};
    case 2:
      if (name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return {Tag::heading, name[1] - '0'};
      return {twoLetterTag(static_cast<unsigned char>(name[0]), static_cast<unsigned char>(name[1]))};
    case 3: candidates = threeLetters; break;
    case 4: candidates = fourLetters; break;
    case 5: candidates = fiveLetters; break;
    case 6: candidates = sixLetters; break;
    case 7: candidates = sevenLetters; break;
    case 8: candidates = eightLetters; break;
    case 10: candidates = tenLetters; break;
    default: return {};
  }
  for (const auto& candidate : candidates)
    if (candidate.name[0] == name[0] && candidate.name == name) return {candidate.tag};
  return {};
}

bool isBlock(Tag tag) {
  return tag == Tag::block || tag == Tag::heading || tag == Tag::listItem || tag == Tag::unorderedList ||
         tag == Tag::orderedList || tag == Tag::pre;
}

// An attribute given without a value reads as empty, as an absent one does not.
std::optional<std::string_view> attribute(std::span<const HTMLEventHandler::Attribute> attributes,
                                          std::string_view name) {
  for (const auto& [key, value] : attributes)
    if (key == name) return value;
  return std::nullopt;
}

// Equal maps whose colours are equal to the last bit too, the sign of a zero included.
bool identical(const Attributes& one, const Attributes& other) {
  const auto same = [](double left, double right) {
    return std::bit_cast<std::uint64_t>(left) == std::bit_cast<std::uint64_t>(right);
  };
  return std::equal(one.begin(), one.end(), other.begin(), other.end(), [&same](const auto& left, const auto& right) {
    const auto* color = std::get_if<Color>(&left.second);
    const auto* otherColor = std::get_if<Color>(&right.second);
    if (!color || !otherColor) return left == right;
    return same(color->red(), otherColor->red()) && same(color->green(), otherColor->green()) &&
           same(color->blue(), otherColor->blue()) && same(color->alpha(), otherColor->alpha()) &&
           color->patternName() == otherColor->patternName();
  });
}

// libxml2 checks each end tag against every open element, so it is never
// given more than this: html, body and 255 of the text's own, and a script or
// style inside them when the text is read again with what lies deeper left out.
constexpr std::size_t parserMaxOpenElements = 257;

// The attributes the importer reads; a tag with many keeps only these.
constexpr std::string_view readAttributes[] = {"style", "href", "color"};

bool isCollapsible(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Builds the text from the parser's events. Elements form a stack of frames;
// an element's text and line breaks all share the attributes its frame
// computes once.
class Builder : public HTMLEventHandler {
public:
  // Room for the text of `html`: a text rarely outgrows its markup, and a run
  // takes a tag or two of it.
  Builder(std::string_view html, const HTMLImporter::Limits& limits, const HTMLImporter::Restyle& restyle,
          std::size_t maxOpenElements = parserMaxOpenElements)
      : limits_(limits), restyle_(restyle), maxOpenElements_(maxOpenElements) {
    text_.reserve(html.size(), html.size() / 8 + 1);
  }

  bool startElement(std::string_view name, std::span<const Attribute> attributes) override {
    textContinues_ = false;
    if (stopped_) return false;
    if (frames_.size() - openOffset_ >= maxOpenElements_) {
      stopped_ = overflowed_ = true;
      frames_.emplace_back().mode = Mode::skipped;
      return false;
    }
    TagInfo info;
    openFrame(name, attributes, info);
    if (frames_.back().mode == Mode::styled) opened(info.tag);
    return true;
  }

  void endElement(std::string_view) override {
    textContinues_ = false;
    if (frames_.empty()) return;
    // The root stays, for content the parser places after it.
    if (frames_.size() == 1 && !stopped_) {
      openOffset_ = 1;
      return;
    }
    closeFrame();
  }

  void characters(std::string_view chunk) override {
    // The parser gives a text in chunks; only the start of a whole text drops a blank before a newline.
    const bool continues = textContinues_;
    textContinues_ = true;
    if (stopped_ || frames_.size() <= openOffset_) return;
    const Frame& frame = frames_.back();
    if (frame.mode == Mode::skipped) return;
    appendText(chunk, frame.styleFrame, continues);
  }

  void rawText(std::string_view chunk) override {
    textContinues_ = false;
    if (stopped_ || frames_.size() <= openOffset_ || frames_.back().mode != Mode::styled) return;
    appendText(chunk, frames_.back().styleFrame, false);
  }

  void textBreak() override { textContinues_ = false; }
  void doctype() override { doctypeSeen_ = true; }

  // The parser was stopped where it would have held more elements than it may.
  bool overflowed() const { return overflowed_; }

  AttributedString finish() {
    while (!frames_.empty()) closeFrame();
    // Trailing blanks of the last line go, as they do at every line end.
    dropTrailingBlanks(trailingBlanks_);
    text_.shrinkToFit();
    return std::move(text_);
  }

private:
  enum class Mode : std::uint8_t {
    styled,   // text and elements count
    skipped,  // ignored or hidden: nothing inside counts
    plain,    // too deep: only the text inside counts, in the style around it
  };

  static constexpr std::int16_t notKnown = -1;
  static constexpr std::int16_t notMet = -2;

  struct Frame {
    Mode mode = Mode::styled;
    bool block = false;
    bool ordered = false;
    bool stacksStyle = false;       // set when this element's own style is not a known one
    std::int16_t known = notKnown;  // the known style this element's own style is
    std::size_t depth = 0;
    std::size_t styleFrame = 0;    // the frame whose style holds here
    std::size_t counterFrame = 0;  // the list that numbers items here, or noCounter at the top
    int ownCounter = 0;
    std::size_t styleIndex = 0;   // where in the stacked styles this frame's own style is
    SharedAttributes attributes;  // of a stacked style, made on first use
  };

  // What a bare element does to a style depends on its tag alone, a heading's level included.
  static constexpr std::size_t transitionCount = static_cast<std::size_t>(Tag::block) + 1 + 6;
  static std::size_t transitionOf(const TagInfo& info) {
    return info.tag == Tag::heading ? static_cast<std::size_t>(Tag::block) + static_cast<std::size_t>(info.headingLevel)
                                    : static_cast<std::size_t>(info.tag);
  }
  static bool changesStyleAlone(Tag tag) {
    switch (tag) {
      case Tag::bold:
      case Tag::italic:
      case Tag::underline:
      case Tag::strikethrough:
      case Tag::pre:
      case Tag::sup:
      case Tag::sub:
      case Tag::heading: return true;
      default: return false;
    }
  }

  // A style met in this text, with its attributes and what each bare element
  // makes of it, so that a long text in a few styles works each out once.
  struct KnownStyle {
    explicit KnownStyle(const Style& met) : style(met) { next.fill(notMet); }
    Style style;
    SharedAttributes attributes;  // made on first use
    std::array<std::int16_t, transitionCount> next;
  };

  // Opens the element's frame in place: frames come by the thousand.
  void openFrame(std::string_view name, std::span<const Attribute> attributes, TagInfo& info) {
    const std::size_t index = frames_.size();
    Frame& frame = frames_.emplace_back();
    if (index == 0) {
      frame.known = intern(Style{});
      frame.counterFrame = noCounter;
      // The root is as deep as the limit when no depth is allowed.
      if (limits_.maxDepth == 0) frame.mode = Mode::plain;
      return;
    }
    const Frame& parent = frames_[index - 1];
    // After the root has closed, the parser places elements in it, or beside it once a doctype has come.
    const bool besideRoot = index == 1 && openOffset_ == 1 && doctypeSeen_;
    frame.depth = besideRoot ? 0 : parent.depth + 1;
    frame.styleFrame = parent.styleFrame;
    frame.counterFrame = parent.counterFrame;
    frame.ordered = parent.ordered;
    // An element beside the root is judged on its own, not as the root's content.
    frame.mode = besideRoot ? Mode::styled : parent.mode;
    if (frame.mode != Mode::styled) return;
    info = tagInfo(name);
    if (info.tag == Tag::ignored) {
      frame.mode = Mode::skipped;
    } else if (frame.depth >= limits_.maxDepth) {
      frame.mode = Mode::plain;
    } else if (info.tag == Tag::br) {
      appendStyled("\n", frame.styleFrame);
      frame.mode = Mode::skipped;
    } else {
      if (!styleElement(frame, index, info, attributes)) frame.mode = Mode::skipped;
      frame.block = isBlock(info.tag);
      if (info.tag == Tag::unorderedList || info.tag == Tag::orderedList) {
        frame.ordered = info.tag == Tag::orderedList;
        frame.counterFrame = index;
      }
    }
  }

  // Gives the frame the style its element makes; false when the element hides what it holds.
  bool styleElement(Frame& frame, std::size_t index, const TagInfo& info, std::span<const Attribute> attributes) {
    const std::int16_t parentKnown = frames_[frame.styleFrame].known;
    if (attributes.empty()) {
      if (!changesStyleAlone(info.tag)) return true;
      if (parentKnown != notKnown) {
        const std::size_t transition = transitionOf(info);
        if (knownStyles_[parentKnown].next[transition] == notMet) {
          Style style = knownStyles_[parentKnown].style;
          applyTag(info, knownStyles_[parentKnown].style, attributes, style);
          const std::int16_t known = intern(style);
          if (known == notKnown) {
            ownStyle(frame, index, std::move(style));
            return true;
          }
          knownStyles_[parentKnown].next[transition] = known;
        }
        adoptKnownStyle(frame, index, knownStyles_[parentKnown].next[transition]);
        return true;
      }
    }
    const Style& parentStyle = styleAt(frame.styleFrame);
    Style style = parentStyle;
    bool changed = applyTag(info, parentStyle, attributes, style);
    bool hidden = false;
    if (auto css = attribute(attributes, "style")) {
      applyStyleAttribute(style, *css, hidden);
      changed = true;
    }
    if (hidden) return false;
    if (!changed) return true;
    const std::int16_t known = intern(style);
    if (known == notKnown)
      ownStyle(frame, index, std::move(style));
    else
      adoptKnownStyle(frame, index, known);
    return true;
  }

  void adoptKnownStyle(Frame& frame, std::size_t index, std::int16_t known) {
    if (known == frames_[frame.styleFrame].known) return;
    frame.known = known;
    frame.styleFrame = index;
  }

  // Styles beyond the known ones live apart from the frames, which stay small.
  void ownStyle(Frame& frame, std::size_t index, Style style) {
    styles_.push_back(std::move(style));
    frame.styleIndex = styles_.size() - 1;
    frame.stacksStyle = true;
    frame.styleFrame = index;
  }

  // The known style equal to `style`, made known while there is room.
  std::int16_t intern(const Style& style) {
    for (std::size_t i = 0; i < knownStyles_.size(); ++i)
      if (knownStyles_[i].style == style) return static_cast<std::int16_t>(i);
    if (knownStyles_.size() == maxKnownStyles) return notKnown;
    knownStyles_.emplace_back(style);
    return static_cast<std::int16_t>(knownStyles_.size() - 1);
  }

  // Where the element starts: its line and its list marker.
  void opened(Tag tag) {
    const Frame& frame = frames_.back();
    const std::size_t styleFrame = frame.styleFrame;
    if (frame.block) startBlock(styleFrame);
    if (tag != Tag::listItem) return;
    if (!frame.ordered) {
      appendStyled("\xE2\x80\xA2\t", styleFrame);
      return;
    }
    int& counter = frame.counterFrame == noCounter ? rootCounter_ : frames_[frame.counterFrame].ownCounter;
    appendStyled(std::to_string(++counter) + ".\t", styleFrame);
  }

  static bool applyTag(const TagInfo& info, const Style& parent, std::span<const Attribute> attributes, Style& style) {
    switch (info.tag) {
      case Tag::bold: style.font.weight = FontWeight::bold; return true;
      case Tag::italic: style.font.italic = true; return true;
      case Tag::underline: style.underline = true; return true;
      case Tag::strikethrough: style.strikethrough = true; return true;
      case Tag::pre: style.preformatted = true; return true;
      case Tag::sup:
      case Tag::sub:
        style.baselineOffset += info.tag == Tag::sup ? style.font.pointSize / 3 : -style.font.pointSize / 5;
        style.font.pointSize *= 0.75;
        return true;
      case Tag::heading: {
        static constexpr double scales[] = {2, 1.5, 1.17, 1, 0.83, 0.67};
        style.font.pointSize = parent.font.pointSize * scales[info.headingLevel - 1];
        style.font.weight = FontWeight::bold;
        return true;
      }
      case Tag::link:
        if (auto href = attribute(attributes, "href"))
          if (auto url = platform::URL::parse(std::string(platform::trimmingAsciiWhitespace(*href)))) {
            style.link = *url;
            return true;
          }
        return false;
      case Tag::font:
        if (auto color = attribute(attributes, "color"))
          if (auto parsed = parseColor(*color)) {
            style.color = *parsed;
            return true;
          }
        return false;
      default: return false;
    }
  }

  void closeFrame() {
    const Frame& frame = frames_.back();
    if (frame.mode == Mode::styled && frame.block) endBlock(frame.styleFrame);
    if (frame.stacksStyle) styles_.pop_back();
    frames_.pop_back();
  }

  const Style& styleAt(std::size_t index) const {
    const Frame& frame = frames_[index];
    return frame.stacksStyle ? styles_[frame.styleIndex] : knownStyles_[frame.known].style;
  }

  const SharedAttributes& attributesAt(std::size_t index) {
    Frame& frame = frames_[index];
    if (frame.stacksStyle) {
      if (!frame.attributes) frame.attributes = attributesOf(styles_[frame.styleIndex]);
      return frame.attributes;
    }
    SharedAttributes& attributes = knownStyles_[frame.known].attributes;
    if (!attributes) attributes = knownMap(attributesOf(knownStyles_[frame.known].style));
    return attributes;
  }

  // Known styles whose attributes come out the same, as a restyle can make
  // them, share one map: their maps then differ exactly where their addresses
  // do. A map only near another (colours a rounding step apart compare equal)
  // keeps its own, and from then on runs are joined by comparing maps.
  SharedAttributes knownMap(SharedAttributes made) {
    for (const auto& known : knownStyles_) {
      if (!known.attributes || !(*known.attributes == *made)) continue;
      if (identical(*known.attributes, *made)) return known.attributes;
      knownMapsOnly_ = false;
    }
    return made;
  }

  SharedAttributes attributesOf(const Style& style) const {
    Attributes made = style.attributes();
    if (restyle_) restyle_(made);
    return std::make_shared<const Attributes>(std::move(made));
  }

  std::optional<char> lastCharacter() const {
    if (text_.string().empty()) return std::nullopt;
    return text_.string().back();
  }
  bool endsWithNewline() const {
    auto last = lastCharacter();
    return !last || *last == '\n';
  }
  // Takes back blanks a piece ended with; deleting at the end costs only what goes.
  void dropTrailingBlanks(std::size_t count) {
    count = std::min(count, trailingBlanks_);
    if (count == 0) return;
    text_.deleteCharacters({text_.length() - count, count});
    trailingBlanks_ -= count;
  }

  void startBlock(std::size_t styleFrame) {
    if (!endsWithNewline()) appendStyled("\n", styleFrame);
  }
  void endBlock(std::size_t styleFrame) {
    dropTrailingBlanks(1);
    if (!endsWithNewline()) appendStyled("\n", styleFrame);
  }

  void appendText(std::string_view chunk, std::size_t styleFrame, bool continuesText) {
    if (styleAt(styleFrame).preformatted) {
      append(chunk, styleFrame, continuesText);
      return;
    }
    auto last = lastCharacter();
    bool space = !last || *last == ' ' || *last == '\n';
    // Most text has nothing to collapse and goes in as it is.
    std::size_t kept = 0;
    for (; kept < chunk.size(); ++kept) {
      const char c = chunk[kept];
      if (static_cast<unsigned char>(c) > ' ') {
        space = false;
      } else if (c == ' ' && !space) {
        space = true;
      } else if (c == ' ' || isCollapsible(c)) {
        break;
      } else {
        space = false;
      }
    }
    if (kept == chunk.size()) {
      append(chunk, styleFrame, continuesText);
      return;
    }
    collapsed_.assign(chunk.substr(0, kept));
    for (char c : chunk.substr(kept)) {
      if (isCollapsible(c)) {
        if (!space) collapsed_ += ' ';
        space = true;
      } else {
        collapsed_ += c;
        space = false;
      }
    }
    append(collapsed_, styleFrame, continuesText);
  }

  void appendStyled(std::string_view piece, std::size_t styleFrame) { append(piece, styleFrame, false); }

  // Blanks a piece ends with are counted, since a line end or the end of the
  // text takes them away again.
  void append(std::string_view piece, std::size_t styleFrame, bool continuesText) {
    if (piece.empty()) return;
    // A blank never ends a line.
    if (piece.front() == '\n' && !continuesText) dropTrailingBlanks(1);
    // While every run is in a known style, runs are joined by their maps'
    // addresses alone: comparing maps costs more than the append. Making a
    // map can end that, so the map is made before the flag is read.
    const SharedAttributes& attributes = attributesAt(styleFrame);
    if (frames_[styleFrame].stacksStyle) knownMapsOnly_ = false;
    if (knownMapsOnly_)
      text_.appendDistinct(piece, attributes);
    else
      text_.append(piece, attributes);
    const std::size_t kept = piece.find_last_not_of(' ') + 1;  // 0 when all blanks
    trailingBlanks_ = kept > 0 ? piece.size() - kept : trailingBlanks_ + piece.size();
  }

  static constexpr std::size_t noCounter = static_cast<std::size_t>(-1);

  const HTMLImporter::Limits& limits_;
  const HTMLImporter::Restyle& restyle_;
  const std::size_t maxOpenElements_;
  std::vector<Frame> frames_;
  std::vector<Style> styles_;  // the styles of the frames that stack one, in order
  std::string collapsed_;
  // Styles met so far, so that a long text in a few styles holds a few sets
  // of attributes; bounded, since a text can hold as many styles as elements.
  std::vector<KnownStyle> knownStyles_;
  static constexpr std::size_t maxKnownStyles = 32;
  AttributedString text_;
  std::size_t trailingBlanks_ = 0;  // blanks at the end of text_ a line end takes back
  bool knownMapsOnly_ = true;       // every run of text_ holds a known style's map
  int rootCounter_ = 0;
  std::size_t openOffset_ = 0;  // 1 once the parser has closed the root
  bool stopped_ = false;
  bool overflowed_ = false;
  bool doctypeSeen_ = false;
  bool textContinues_ = false;
};

}  // namespace

std::optional<AttributedString> HTMLImporter::import(std::string_view html, const Limits& limits) {
  return import(html, limits, {});
}

std::optional<AttributedString> HTMLImporter::import(std::string_view html, const Limits& limits,
                                                     const Restyle& restyle) {
  if (html.size() > limits.maxInputBytes) return std::nullopt;
  Builder builder(html, limits, restyle);
  if (readInlineMarkup(html, builder)) return builder.finish();
  if (!readHTML(html, builder, {.keptAttributes = readAttributes})) return std::nullopt;
  if (!builder.overflowed()) return builder.finish();
  // Nested past what the parser may hold: read again, with what lies deeper
  // given to it as text of the element around it. The elements it holds are
  // those the first reading held, so that the deepest of them still hides
  // its content when it is one that does; script or style may add one.
  Builder bounded(html, limits, restyle, parserMaxOpenElements + 1);
  if (!readHTML(html, bounded, {.keptAttributes = readAttributes, .maxNesting = parserMaxOpenElements - 2}))
    return std::nullopt;
  return bounded.finish();
}

std::optional<std::string> HTMLImporter::plainText(std::string_view html) {
  auto text = import(html);
  if (!text) return std::nullopt;
  return text->string();
}

}  // namespace ui
