/*
 * Checks which cell the chat table gives each row, and what happens when cells are reused or
 * cannot be dequeued. Messages are added through the session, the screen's table turns them into
 * rows, and the tests read the cells back by index path. Messages are in section 0 and the typing
 * row is in section 1. Several tests compare cell pointers, because reuse is what could carry old
 * text or a second fade into a new row.
 */
#include <gtest/gtest.h>

#include "ChatScreenTestSupport.hpp"
#include "Talvik/ui/cells/AttachmentCell.hpp"
#include "Talvik/ui/cells/ButtonGroupCell.hpp"
#include "Talvik/ui/cells/ImageCarouselCell.hpp"
#include "Talvik/ui/cells/IncomingMessageCell.hpp"
#include "Talvik/ui/cells/SentMessageCell.hpp"
#include "Talvik/ui/cells/TypingIndicatorCell.hpp"
#include "Talvik/ui/cells/VideoCell.hpp"
#include "tests/ui/forms/FormFixtures.hpp"

namespace talvik::testing {
namespace {

class ChatCellProviderTest : public ChatScreenTest {
protected:
  ChatCellProviderTest() {
    // The bot is set before the screen appears. Its last flag is false here, and the typing test
    // sends it again as true.
    Session::bot().send(Bot{"Ava", std::nullopt, 0, false});
    showScreen();
  }

  // Looks in the message section only. The table gives null for a row outside its visible range,
  // so callers check the result first.
  std::shared_ptr<ui::TableViewCell> cellAt(long row) const {
    return screen->tableView()->cellForRow(ui::IndexPath{0, row});
  }

  // Whether a cell that reports taps reports them to the screen's presenter.
  template <class Cell>
  bool reportsToPresenter(long row) const {
    // A missing row, a cell of another class and a delegate that is unset or gone all end in
    // false. The presenter is cast to the delegate interface so that both sides compare as the
    // same type.
    auto cell = std::dynamic_pointer_cast<Cell>(cellAt(row));
    return cell && cell->delegate.lock() == std::static_pointer_cast<ChatInteractionDelegate>(screen->presenter());
  }
};

TEST_F(ChatCellProviderTest, EveryRowGetsTheCellOfItsKind) {
  // One message carrying every kind of content must split into seven rows, in the order of the
  // expected list; the user's message makes the eighth.
  auto fields = messageFields("bot-1", 1);
  fields.eventMessage = "Agent joined";
  fields.text = "Hello";
  fields.imagesCarousel = {ChatImage{*platform::URL::parse("https://img.example/a.png")}};
  fields.attachments = {Attachment{"att-1", "report.pdf", FileFormat::pdf}};
  fields.videoSource = platform::URL::parse("https://vimeo.com/1");
  fields.buttons = {ChatButton{"b1", ButtonType::quickReply, "Yes"}};
  fields.form = makeForm({field("text", "name")});
  addMessages({ChatMessage::make(std::move(fields)), chatText("user-1", 2, "Hi there", true)});

  const std::vector<std::string> expected{"SystemMessageCell", "IncomingMessageCell", "ImageCarouselCell",
                                          "AttachmentCell",    "VideoCell",           "ButtonGroupCell",
                                          "FormCell",          "SentMessageCell"};
  // The loop below indexes the expected list by row, so a different row count has to end the test
  // here.
  ASSERT_EQ(rowCount(), static_cast<long>(expected.size()));
  for (long row = 0; row < rowCount(); ++row) {
    ASSERT_TRUE(cellAt(row)) << row;
    EXPECT_EQ(cellAt(row)->typeName(), expected[static_cast<std::size_t>(row)]) << row;
  }
  EXPECT_TRUE(reportsToPresenter<ImageCarouselCell>(2));
  EXPECT_TRUE(reportsToPresenter<AttachmentCell>(3));
  EXPECT_TRUE(reportsToPresenter<VideoCell>(4));
  EXPECT_TRUE(reportsToPresenter<ButtonGroupCell>(5));
  auto incoming = std::dynamic_pointer_cast<IncomingMessageCell>(cellAt(1));
  EXPECT_EQ(incoming->chatMessage->id(), "bot-1");
  auto sent = std::dynamic_pointer_cast<SentMessageCell>(cellAt(7));
  EXPECT_EQ(sent->messageLabel()->text(), "Hi there");
}

TEST_F(ChatCellProviderTest, ASentMessageWhoseHtmlDoesNotConvertShowsItsPlainText) {
  // 1024 * 1024 + 1 is 1048577 characters, one more than a mebibyte, a size for which the label
  // must fall back to the plain text.
  const std::string huge(1024 * 1024 + 1, 'x');
  addMessages({chatText("user-1", 1, "<b>bold</b>", true)});
  auto first = std::dynamic_pointer_cast<SentMessageCell>(cellAt(0));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->messageLabel()->text(), "bold");

  // The row goes and a new one takes its cell from the reuse pool.
  Session::submit(MessageOperation::replace({chatText("user-2", 2, huge, true)}));
  advance(0.5);
  auto reused = std::dynamic_pointer_cast<SentMessageCell>(cellAt(0));
  ASSERT_TRUE(reused);
  // The same pointer proves that the cell came from the reuse pool, so the earlier "bold" really
  // had to be replaced.
  EXPECT_EQ(reused.get(), first.get());
  EXPECT_EQ(reused->messageLabel()->text(), huge);
}

TEST_F(ChatCellProviderTest, TheTypingRowFadesInOnceAndNotAgainWhenScrolledBack) {
  Session::bot().send(Bot{"Ava", std::nullopt, 0, true});
  addMessages(chatTexts(3));
  screen->showTypingIndicator(false);
  advance(0.5);
  const ui::IndexPath typingPath{1, 0};
  auto typing = std::dynamic_pointer_cast<TypingIndicatorCell>(screen->tableView()->cellForRow(typingPath));
  ASSERT_TRUE(typing);
  EXPECT_TRUE(typing->hasStartedAnimation());  // the fade of the empty chat's typing row, or this one's
  EXPECT_EQ(typing->alpha(), 1.0);
  // Removes the fade that has already run, so an "opacity" animation found later could only be a
  // new one.
  typing->layer()->removeAllAnimations();

  // Limits the view to the three messages, which scrolls the typing row off; the empty optional
  // further down lifts the limit again.
  screen->tableView()->setVisibleRange(ui::TableView::VisibleRange{{0, 0}, {0, 2}});
  EXPECT_FALSE(screen->tableView()->cellForRow(typingPath));
  screen->tableView()->setVisibleRange(std::nullopt);
  auto back = std::dynamic_pointer_cast<TypingIndicatorCell>(screen->tableView()->cellForRow(typingPath));
  ASSERT_TRUE(back);
  // It has to be the same cell, since the memory of having faded in belongs to the cell and not to
  // the row.
  EXPECT_EQ(back.get(), typing.get());
  EXPECT_FALSE(back->layer()->animation("opacity"));
  EXPECT_EQ(back->alpha(), 1.0);
}

TEST_F(ChatCellProviderTest, ACellThatCannotBeDequeuedBecomesAnEmptyRowAndIsReported) {
  // Another class under the identifier: the typed dequeue refuses it.
  screen->tableView()->registerClass<ui::TableViewCell>("IncomingMessageCell");
  addMessages({chatText("bot-1", 1, "Hello")});
  // The table still gets a cell, of the plain base class, so one failed dequeue costs a blank row
  // and not the whole list.
  auto cell = cellAt(0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->typeName(), "TableViewCell");
  EXPECT_TRUE(ui::Inspector::findByText(*cell, "Hello").empty());
  // At least one, as the table may ask for the same row more than once.
  EXPECT_GE(consoleCount("Sentry not available or no error - skipping reportError"), 1);
}

}  // namespace
}  // namespace talvik::testing
