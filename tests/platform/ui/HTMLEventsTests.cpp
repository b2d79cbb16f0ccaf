/*
 * Compares two readers of HTML by the events they give to a handler: a quick one for text with
 * simple inline tags, and the full one built on libxml2. One handler writes each event into a
 * string, so that two readings can be compared exactly, and another keeps only depth, attribute
 * counts and text. The quick reader must either give the same events as the full one or refuse
 * before giving an event. The full reader is then tested with limits on attributes and nesting, by
 * fixed cases and by seeded random documents that are read with and without the limits.
 */
#include <gtest/gtest.h>

#include <algorithm>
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
    // The brackets keep an empty value visible: the attribute b without a value is logged as b=[].
    for (const auto& [key, value] : attributes) log += " " + std::string(key) + "=[" + std::string(value) + "]";
    log += ">";
    return true;
  }
  void endElement(std::string_view name) override { log += "</" + std::string(name) + ">"; }
  void characters(std::string_view text) override {
    // Text may arrive in several pieces, and joining them in the log would hide a cut through a
    // multibyte character. Each piece is therefore checked by itself.
    EXPECT_TRUE(platform::isValidUtf8(text)) << "a piece cut inside a character";
    log += text;
  }
  // Raw text gets its own marker, so a reader that reported it as ordinary characters would give a
  // different log.
  void rawText(std::string_view text) override { log += "<![CDATA[" + std::string(text) + "]]>"; }
  void textBreak() override { log += "<!-->"; }
  void doctype() override { log += "<!DOCTYPE>"; }

  std::string log;
};

// Gives the expected log for the quick reader's tests. The reading is expected to succeed, and a
// failure is reported without stopping the test, so the comparison in the caller still runs.
std::string libxml2Events(const std::string& html, const HTMLReading& reading = {}) {
  EventLog events;
  EXPECT_TRUE(readHTML(html, events, reading));
  return events.log;
}

// How deep the parser nested elements, how many attributes a tag had at most,
// and the text it gave.
class Nesting : public HTMLEventHandler {
public:
  bool startElement(std::string_view, std::span<const Attribute> attributes) override {
    // The count goes up before the comparison, so an element counts itself. For "<b>x</b>" the
    // html and body elements supplied by the parser are levels 1 and 2, and b makes deepest 3.
    deepest = std::max(deepest, ++open);
    mostAttributes = std::max(mostAttributes, attributes.size());
    return true;
  }
  // Relies on each end event answering an earlier start event: open is unsigned and would wrap
  // below zero.
  void endElement(std::string_view) override { --open; }
  void characters(std::string_view piece) override { text += piece; }
  // The brackets let a plain text comparison also notice text that changed its kind: "a" followed
  // by the script text "b" gives "a[b]", not "ab".
  void rawText(std::string_view piece) override { text += "[" + std::string(piece) + "]"; }
  void textBreak() override {}
  void doctype() override {}

  std::size_t open = 0;
  std::size_t deepest = 0;
  std::size_t mostAttributes = 0;
  std::string text;
};

Nesting nestingOf(const std::string& html, const HTMLReading& reading = {}) {
  Nesting nesting;
  EXPECT_TRUE(readHTML(html, nesting, reading));
  return nesting;
}

std::string repeated(const std::string& unit, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += unit;
  return result;
}

// The events of the quick reader, or "refused".
std::string inlineEvents(const std::string& html) {
  EventLog events;
  // Tells a refusal before the first event from one that came too late. A test that expects
  // exactly "refused" thereby also proves that the handler had been given nothing.
  if (!readInlineMarkup(html, events)) return events.log.empty() ? "refused" : "refused after " + events.log;
  return events.log;
}

}  // namespace

TEST(InlineMarkupTest, GivesWhatLibxml2GivesForTextWithInlineTags) {
  // The last input puts a two-byte character at offsets 4095 and 4096, across a 4096-byte
  // boundary, and follows it with long runs of text. If a reader hands text on in blocks, the
  // check in EventLog::characters shows whether it splits a character.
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
  // The missing end tags are not what is refused here, since "<b>left <i>open" is read in the test
  // above. What differs is the depth of 101 open elements.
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
  // The fixed seed repeats the same documents on each run with one standard library. The
  // distributions may give other values with another library, so the documents are not the same
  // everywhere.
  std::mt19937 random(66);
  int read = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string html;
    const int count = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < count; ++i)
      html += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    const std::string quick = inlineEvents(html);
    // Only a clean refusal is skipped. A result of "refused after ..." goes on to the comparison
    // and fails there, because no event may come before a refusal.
    if (quick == "refused") continue;
    ++read;
    ASSERT_EQ(quick, libxml2Events(html)) << html;
  }
  // Keeps the loop from passing by refusing nearly everything: more than a tenth of the 20000
  // documents must really have been compared.
  EXPECT_GT(read, 2000);
}

// With the default reading, a tag holding a0=1 to a999=1 comes through without attributes, while
// its element and the text inside it stay.
TEST(ReadHTMLTest, ATagWithManyAttributesReachesTheParserWithFewOfThem) {
  const std::string many = "<b" + [] {
    std::string attributes;
    for (int i = 0; i < 1000; ++i) attributes += " a" + std::to_string(i) + "=1";
    return attributes;
  }() + ">x</b>";
  const Nesting read = nestingOf(many);
  EXPECT_EQ(read.mostAttributes, 0u);
  EXPECT_EQ(read.text, "x");
}

TEST(ReadHTMLTest, ATagCutToItsNamedAttributesKeepsTheFirstOfEach) {
  // Static storage keeps the names valid for as long as the reading refers to them.
  static constexpr std::string_view kept[] = {"style", "href"};
  // The limit decides whether a tag is cut, and the names decide what is left. The first case has
  // exactly four attributes and keeps them all, while the second has seven and keeps only href and
  // the first style, with their names in lower case.
  const HTMLReading reading{.maxAttributes = 4, .keptAttributes = kept};
  const struct {
    std::string html;
    std::string events;
  } cases[] = {
      // At the limit every attribute stays, named or not.
      {"<a a=1 b c='3' href=x>t</a>", "<html><body><a a=[1] b=[] c=[3] href=[x]>t</a></body></html>"},
      // "late/" is a value: the tag does not close itself.
      {"<a a=1 b c='3' d HREF='x>y' STYLE=\"color:red\" style=late/>t",
       "<html><body><a href=[x>y] style=[color:red]>t</a></body></html>"},
      // Names past libxml2's hundred characters go on as another attribute.
      {"<span " + std::string(100, 'x') + "style=\"s\" a b c>t</span>",
       "<html><body><span style=[s]>t</span></body></html>"},
      // A value left unquoted ends at a blank or ">"; a bogus one at a blank.
      {"<span a=b/c d =e <f g='>' i style=h>t</span>", "<html><body><span style=[h]>t</span></body></html>"},
  };
  for (const auto& c : cases) EXPECT_EQ(libxml2Events(c.html, reading), c.events) << c.html;
}

// Past the bound, start tags and their end tags are left out and their text
// goes to the element around them, so libxml2 never holds more elements.
TEST(ReadHTMLTest, ANestingBoundKeepsTheParserShallowAndEveryText) {
  constexpr std::size_t bound = 20;
  const HTMLReading reading{.maxNesting = bound};
  // Forty open spans are twice the bound, so what a case adds after them is read while start tags
  // are already being left out. That is where scripts, comments, quoted ">" and stray end tags
  // could be mistaken for structure.
  const std::string deep = repeated("<span>", 40);
  const std::string cases[] = {
      repeated("<span>line<br>", 60),
      repeated("<ul><li>x", 60),
      repeated("<p>a<div>b", 60),
      deep + "deep" + repeated("</b>", 500) + "after",
      deep + "a" + repeated("</span>", 40) + "b",
      deep + "<script>if (a<b) x();</script>s<style>p {}</style>t",
      deep + "<!-- <b> -->c<?pi <i>?>1 < 2 <x y='</span>'>z</x>",
      deep + "<html><body>x</body></html>y",
      repeated("<b><i>", 30) + repeated("</b>x", 30),
      deep + "a<?\u20AC x>b<?\u00E9 y>c",
      deep + "<!DOCTYPE x SYSTEM \"><script>\">a<!doctype y public '>' \"<b>\" z>b",
      deep + "a</x" + std::string(1, '\0') + ">b",
  };
  for (const auto& html : cases) {
    SCOPED_TRACE(html.substr(0, 80));
    const Nesting bounded = nestingOf(html, reading);
    // The depth counted includes elements the parser supplies itself, such as html and body, so it
    // may pass the bound by up to three.
    EXPECT_LE(bounded.deepest, bound + 3);
    // The same document read without a bound is the reference, so the expected text need not be
    // written out for each case.
    EXPECT_EQ(bounded.text, nestingOf(html).text);
  }
}

// Within the bound the plain form reads as the document itself.
TEST(ReadHTMLTest, ANestingBoundChangesNothingWithinIt) {
  static constexpr std::string_view kept[] = {"src"};
  // The only attribute in these documents is src, which is named as kept. The full event logs can
  // therefore be compared, and not just the text as in the test above.
  const HTMLReading reading{.keptAttributes = kept, .maxNesting = 20};
  const std::string cases[] = {
      "<p>a<p>b<li>c<li>d",
      "<ul><li>a<ul><li>b</ul>c</ul>",
      "<table><td>x<td>y</table>z",
      "<b><i>x</b>y</i>z</q>",
      "a<!--c-->b<?pi x?>c",
      "x < y <3 </ z",
      "<script>if (a<b) {}</SCRIPTX></script>s",
      "<br><br/><img src=x><span/>t",
      "<B>upper</B>",
  };
  for (const auto& html : cases) EXPECT_EQ(libxml2Events(html, reading), libxml2Events(html)) << html;
}

// Random documents of tags, comments, scripts and stray markup: a nesting
// bound holds libxml2 to it and keeps every text, and a tag cut to its named
// attributes leaves every element and every text where it was.
TEST(ReadHTMLTest, RandomDocumentsStayBoundedWithTheirTextAndCutTagsChangeNoStructure) {
  const std::vector<std::string> pieces = {
      "a",
      "b c",
      " ",
      "<b>",
      "</b>",
      "<span>",
      "</span>",
      "<div>",
      "</div>",
      "<p>",
      "</p>",
      "<li>",
      "<ul>",
      "</ul>",
      "<table>",
      "<td>",
      "<tr>",
      "<option>",
      "<select>",
      "<br>",
      "<br/>",
      "<i x=1>",
      "</i>",
      "<B CLASS=a>",
      "<x:y>",
      "</ x>",
      "<img src=1>",
      "<a href=x/>",
      "<q a='",
      "<a href='x>y' x y z w>",
      "<span style=\"c\" a b=c>",
      "<!--",
      "-->",
      "--!>",
      "<!-- c -->",
      "<?pi x>",
      "<?1>",
      "<!x",
      "<",
      "</",
      ">",
      "\"",
      "'",
      "=",
      "<script>",
      "</script>",
      "</SCRIPT>",
      "<style>",
      "</style>",
      "&amp;",
      "&lt;",
      "\n",
      "<html>",
      "</html>",
      "<body>",
      "</body>",
      "<head>",
      "<title>",
      "</title>",
      std::string(1, '\0'),
      "<?\u20AC>",
      "<!DOCTYPE x SYSTEM \">",
      "</x" + std::string(1, '\0') + ">",
  };
  static constexpr std::string_view kept[] = {"style", "href"};
  constexpr std::size_t bound = 8;
  std::mt19937 random(75);
  // Both ends are included, so the last index has to be passed as size() - 1.
  auto pick = [&](std::size_t from, std::size_t to) {
    return pieces[std::uniform_int_distribution<std::size_t>(from, to)(random)];
  };
  for (int round = 0; round < 2000; ++round) {
    std::string html;
    const int nested = std::uniform_int_distribution<int>(0, 30)(random);
    // Indexes 2 to 10 are the blank and the start and end tags of b, span, div and p. This prefix
    // drives many documents past the bound of 8 before the mixed pieces follow. The range depends
    // on the order of the list, so new pieces belong after these.
    for (int i = 0; i < nested; ++i) html += pick(2, 10);
    const int count = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < count; ++i) html += pick(0, pieces.size() - 1);
    SCOPED_TRACE(html);
    const Nesting bounded = nestingOf(html, {.keptAttributes = kept, .maxNesting = bound});
    ASSERT_LE(bounded.deepest, bound + 3);
    const Nesting whole = nestingOf(html);
    ASSERT_EQ(bounded.text, whole.text);
    // Cuts each tag with more than one attribute, for example the a tag with href, x, y, z and w
    // down to href. No nesting bound is set, so the depth must match the plain reading exactly, as
    // well as the text.
    const Nesting cut = nestingOf(html, {.maxAttributes = 1, .keptAttributes = kept});
    ASSERT_EQ(cut.text, whole.text);
    ASSERT_EQ(cut.deepest, whole.deepest);
  }
}
