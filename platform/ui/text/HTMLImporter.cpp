#include "platform/ui/text/HTMLImporter.hpp"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/foundation/TextCase.hpp"
#include "platform/foundation/Trimming.hpp"

namespace ui {

namespace {

constexpr double baseFontSize = 12;

struct DocumentRelease {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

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

std::optional<std::string> attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* candidate) { return name == candidate; });
}

class Builder {
public:
  explicit Builder(const HTMLImporter::Limits& limits) : limits_(limits) {}

  void walk(xmlNode* node, const Style& style, std::size_t depth, bool inOrderedList, int& itemNumber) {
    for (; node; node = node->next) {
      if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        appendText(reinterpret_cast<const char*>(node->content), style);
      } else if (node->type == XML_ELEMENT_NODE) {
        element(node, style, depth, inOrderedList, itemNumber);
      }
    }
  }

  AttributedString result() { return std::move(text_); }

private:
  void element(xmlNode* node, const Style& parent, std::size_t depth, bool inOrderedList, int& itemNumber) {
    const std::string name = platform::asciiLowercased(reinterpret_cast<const char*>(node->name));
    if (isOneOf(name, {"script", "style", "head", "title", "img", "iframe", "object", "embed", "noscript", "template",
                       "svg", "math", "input", "button", "select", "textarea"}))
      return;
    if (depth >= limits_.maxDepth) {
      appendPlainTextOf(node->children, parent);
      return;
    }
    if (name == "br") {
      append("\n", parent);
      return;
    }
    Style style = parent;
    bool hidden = false;
    const bool block = isOneOf(name, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol", "blockquote",
                                      "pre", "tr", "table", "section", "article", "header", "footer"});
    if (isOneOf(name, {"b", "strong"})) style.font.weight = FontWeight::bold;
    if (isOneOf(name, {"i", "em", "cite", "var"})) style.font.italic = true;
    if (name == "u" || name == "ins") style.underline = true;
    if (isOneOf(name, {"s", "strike", "del"})) style.strikethrough = true;
    if (name == "pre") style.preformatted = true;
    if (name == "sup" || name == "sub") {
      style.baselineOffset += name == "sup" ? style.font.pointSize / 3 : -style.font.pointSize / 5;
      style.font.pointSize *= 0.75;
    }
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      static constexpr double scales[] = {2, 1.5, 1.17, 1, 0.83, 0.67};
      style.font.pointSize = parent.font.pointSize * scales[name[1] - '1'];
      style.font.weight = FontWeight::bold;
    }
    if (name == "a")
      if (auto href = attribute(node, "href"))
        if (auto url = platform::URL::parse(std::string(platform::trimmingAsciiWhitespace(*href)))) style.link = *url;
    if (name == "font")
      if (auto color = attribute(node, "color"))
        if (auto parsed = parseColor(*color)) style.color = *parsed;
    if (auto css = attribute(node, "style")) applyStyleAttribute(style, *css, hidden);
    if (hidden) return;

    if (block) startBlock(style);
    int ownNumber = 0;
    if (name == "li") {
      std::string marker = inOrderedList ? std::to_string(++itemNumber) + ".\t" : "•\t";
      append(marker, style);
    }
    const bool ordered = name == "ol" ? true : (name == "ul" ? false : inOrderedList);
    walk(node->children, style, depth + 1, ordered, name == "ol" || name == "ul" ? ownNumber : itemNumber);
    if (block) endBlock(style);
  }

  // Text of a subtree too deep to style, gathered without recursion.
  void appendPlainTextOf(xmlNode* first, const Style& style) {
    std::vector<xmlNode*> pending;
    for (xmlNode* node = first; node; node = node->next) pending.push_back(node);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
      xmlNode* node = pending.back();
      pending.pop_back();
      if (node->type == XML_TEXT_NODE) appendText(reinterpret_cast<const char*>(node->content), style);
      std::vector<xmlNode*> children;
      for (xmlNode* child = node->children; child; child = child->next) children.push_back(child);
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }

  bool endsWithNewline() const { return text_.string().empty() || text_.string().back() == '\n'; }

  void startBlock(const Style& style) {
    if (!endsWithNewline()) append("\n", style);
  }
  void endBlock(const Style& style) {
    if (!text_.string().empty() && text_.string().back() == ' ') text_.deleteCharacters({text_.length() - 1, 1});
    if (!endsWithNewline()) append("\n", style);
  }

  void appendText(const char* raw, const Style& style) {
    if (!raw) return;
    std::string_view text(raw);
    if (style.preformatted) {
      append(std::string(text), style);
      return;
    }
    std::string collapsed;
    bool space = !text_.string().empty() && (text_.string().back() == ' ' || text_.string().back() == '\n');
    if (text_.string().empty()) space = true;
    for (char c : text) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        if (!space) collapsed += ' ';
        space = true;
      } else {
        collapsed += c;
        space = false;
      }
    }
    append(collapsed, style);
  }

  void append(const std::string& text, const Style& style) {
    if (text.empty()) return;
    // A blank never ends a line.
    if (text.front() == '\n' && !text_.string().empty() && text_.string().back() == ' ')
      text_.deleteCharacters({text_.length() - 1, 1});
    text_.append(AttributedString(text, style.attributes()));
  }

  const HTMLImporter::Limits& limits_;
  AttributedString text_;
};

}  // namespace

std::optional<AttributedString> HTMLImporter::import(std::string_view html, const Limits& limits) {
  if (html.size() > limits.maxInputBytes) return std::nullopt;
  // An explicit body keeps the parser from wrapping leading text in an implied paragraph.
  const std::string document = "<body>" + std::string(html);
  std::unique_ptr<xmlDoc, DocumentRelease> parsed(htmlReadMemory(
      document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
      HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | HTML_PARSE_COMPACT));
  if (!parsed) return std::nullopt;
  xmlNode* root = xmlDocGetRootElement(parsed.get());
  Builder builder(limits);
  int itemNumber = 0;
  if (root) builder.walk(root, Style{}, 0, false, itemNumber);
  AttributedString text = builder.result();
  // Trailing blanks of the last line go, as they do at every line end.
  while (text.length() > 0 && text.string().back() == ' ') text.deleteCharacters({text.length() - 1, 1});
  return text;
}

std::optional<std::string> HTMLImporter::plainText(std::string_view html) {
  auto text = import(html);
  if (!text) return std::nullopt;
  return text->string();
}

}  // namespace ui
