#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Utf8.hpp"
#include "platform/ui/text/HTMLEvents.hpp"

using namespace ui;

namespace {

// The events as one line, pieces of text joined.
class EventLog : public HTMLEventHandler {
public:
  bool startElement(std::string_view name, std::span<const Attribute> attributes) override {
    log += "<" + std::string(name);
    for (const auto& [key, value] : attributes) log += " " + std::string(key) + "=[" + std::string(value) + "]";
    log += ">";
    return true;
  }
  void endElement(std::string_view name) override { log += "</" + std::string(name) + ">"; }
  void characters(std::string_view text) override {
    EXPECT_TRUE(platform::isValidUtf8(text)) << "a piece cut inside a character";
    log += text;
  }
  void rawText(std::string_view text) override { log += "<![CDATA[" + std::string(text) + "]]>"; }
  void textBreak() override { log += "<!-->"; }
  void doctype() override { log += "<!DOCTYPE>"; }

  std::string log;
};

std::string libxml2Events(const std::string& html) {
  EventLog events;
  EXPECT_TRUE(readHTML(html, events));
  return events.log;
}

// The events of the quick reader, or "refused".
std::string inlineEvents(const std::string& html) {
  EventLog events;
  if (!readInlineMarkup(html, events)) return events.log.empty() ? "refused" : "refused after " + events.log;
  return events.log;
}

}  // namespace

TEST(InlineMarkupTest, GivesWhatLibxml2GivesForTextWithInlineTags) {
  const std::string inputs[] = {
      "",
      "plain words",
      "  leading and trailing blanks  ",
      "<b>Item 1</b> text <i>more</i><br>",
      "line 1<br>line 2<br/>line 3<br />",
      "<span style=\"font-family: '-apple-system', 'HelveticaNeue'; font-size: 16.0\">a <b>b</b></span>",
      "<span  style=\"color: red\"  >x</span><span>y</span>",
      "<strong><em>both</em></strong> "
      "<u>u</u><ins>i</ins><s>s</s><strike>k</strike><del>d</del><cite>c</cite><var>v</var>",
      "<b>left <i>open",
      "a &amp; b &lt;c&gt; &quot;d&quot;&nbsp;e",
      "1 > 0 and tabs\tand\nnewlines",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "<b> </b> <i>\n</i>",
      "<br><br>  <br>x",
      "x<b></b>y",
      std::string(4095, 'a') + "\xC3\xA9" + std::string(5000, 'b') + "\xF0\x9F\x98\x80<b>" + std::string(9000, 'c'),
  };
  for (const auto& html : inputs) EXPECT_EQ(inlineEvents(html), libxml2Events(html)) << html;
}

TEST(InlineMarkupTest, RefusesAnythingElseBeforeGivingAnEvent) {
  const std::string inputs[] = {
      "<p>a</p>",
      "<B>upper</B>",
      "<b class=\"x\">a</b>",
      "<span style='x'>a</span>",
      "<b>a</i>",
      "</b>",
      "<br></br>",
      "a &#65; b",
      "a &copy; b",
      "a & b",
      "<!-- c -->",
      "<a href=\"x\">l</a>",
      "a\rb",
      "a\fb",
      "a\x01",
      "\xC2\x85",
      "\xED\xA0\x80",
      "\xC0\xAF",
      "\xEF\xBF\xBE",
      "a\xE2\x82",
      "<span style=\"&amp;\">a</span>",
      "<span style=\"a\"x>a</span>",
      "<b>a <",
      "x<",
  };
  for (const auto& html : inputs) EXPECT_EQ(inlineEvents(html), "refused") << html;
  std::string deep;
  for (int i = 0; i < 101; ++i) deep += "<b>";
  EXPECT_EQ(inlineEvents(deep), "refused");
}

// Random documents of the tags, entities and characters the quick reader
// knows, mixed with pieces it must refuse: wherever it reads one, it gives
// libxml2's events.
TEST(InlineMarkupTest, RandomDocumentsGiveLibxml2sEventsWheneverRead) {
  const std::vector<std::string> pieces = {
      "a",
      "word ",
      " ",
      "  ",
      "\t",
      "\n",
      ">",
      "\"",
      "'",
      "<b>",
      "</b>",
      "<i>",
      "</i>",
      "<em>",
      "</em>",
      "<strong>",
      "</strong>",
      "<u>",
      "</u>",
      "<span>",
      "</span>",
      "<span style=\"color: red\">",
      "<span style=\"\">",
      "<br>",
      "<br/>",
      "<br />",
      "&amp;",
      "&lt;",
      "&gt;",
      "&quot;",
      "&nbsp;",
      "\xC3\xA9",
      "\xF0\x9F\x98\x80",
      "<s>",
      "</s>",
      "<del>",
      "</del>",
      "<p>",
      "</p>",
      "&#65;",
      "<",
      "&",
      "\r",
  };
  std::mt19937 random(66);
  int read = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string html;
    const int count = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < count; ++i)
      html += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    const std::string quick = inlineEvents(html);
    if (quick == "refused") continue;
    ++read;
    ASSERT_EQ(quick, libxml2Events(html)) << html;
  }
  EXPECT_GT(read, 2000);
}
