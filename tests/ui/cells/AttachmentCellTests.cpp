/*
 * Drives one AttachmentCell through delivered image, delivered document, upload in progress,
 * failed upload and reuse, and reads the outcome from its views, layer and constraints. Thumbnails
 * come from a fake URL session whose replies are queued before the cell is configured, and a mock
 * delegate records what a tap hands over. The cell is given its state separately from the
 * configure calls, so a case that checks taps sets both. Replies reach the cell only once the case
 * has called settle.
 */
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/ui/cells/AttachmentCell.hpp"
#include "Talvik/ui/kit/ActionButton.hpp"
#include "platform/net/http/URLCache.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/api/ApiTestSupport.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/ui/cells/CellTestSupport.hpp"

namespace talvik::testing {
namespace {

using ::testing::_;

class AttachmentCellTest : public KitTest {
protected:
  // The members declared further down are already built when this body runs, so the cell and its
  // collaborators exist here. Session source and HTTP session go in before a case configures the
  // cell. The URL cache is shared by the process; emptying it keeps an earlier case's thumbnail
  // from answering a request that the backend is expected to see.
  AttachmentCellTest() {
    session->token = "chat-token";
    ChatAPI::setSessionSource(session);
    HTTPClient::setSession(backend);
    platform::net::URLCache::shared()->removeAllCachedResponses();
    cell->delegate = delegate;
  }
  // Both were installed through static setters and would outlast the fixture, leaving the next
  // test with this one's fakes.
  ~AttachmentCellTest() override {
    ChatAPI::setSessionSource(nullptr);
    HTTPClient::setSession(nullptr);
  }

  // Encodes a bitmap of the given size as a real PNG. The size serves as the picture's mark: a
  // reply from png(8, 6) is recognised later by an image of 8 by 6.
  static test::ScriptedReply png(int width, int height) {
    test::ScriptedReply reply;
    reply.body = *ui::Image::fromBitmap(ui::Bitmap::make(width, height))->pngData();
    reply.headers.set("Content-Type", "image/png");
    return reply;
  }
  // The bubble's horizontal placement: true when it hangs on the right.
  bool placedRight() const {
    auto trailing = activeConstraint(*cell->chatBubbleView(), ui::LayoutAttribute::trailing, cell->contentView().get(),
                                     ui::LayoutAttribute::trailing);
    // A missing trailing constraint and one with another relation both answer false, so false
    // means only that the bubble is not pinned exactly to the right edge.
    return trailing && trailing->relation() == ui::LayoutRelation::equal;
  }
  // The placement constraints present on the bubble's leading edge.
  std::size_t leadingPins() const {
    // Neither the second item nor the relation is looked at, so an inequality on the leading edge
    // counts as well. Inactive constraints and those where the bubble is the second item are left
    // out.
    std::size_t count = 0;
    for (const auto& c : cell->chatBubbleView()->constraintsAffecting()) {
      if (c->isActive() && c->firstItem() == cell->chatBubbleView().get() &&
          c->firstAttribute() == ui::LayoutAttribute::leading) {
        ++count;
      }
    }
    return count;
  }

  test::BackendConfig config{1};
  std::shared_ptr<test::FakeChatSession> session = std::make_shared<test::FakeChatSession>();
  std::shared_ptr<test::FakeURLSession> backend = test::FakeURLSession::make();
  std::shared_ptr<MockChatInteractionDelegate> delegate = std::make_shared<MockChatInteractionDelegate>();
  std::shared_ptr<AttachmentCell> cell = AttachmentCell::make();
};

// The name stays "report.pdf" whatever the format, so a picture made here has that name too; the
// format argument is what selects image or document.
Attachment file(FileFormat format, ChatMessageSender sender, std::string path = "files/a.png") {
  return Attachment{.id = "a1", .name = "report.pdf", .format = format, .sender = sender, .storagePath = path};
}

TEST_F(AttachmentCellTest, ADeliveredImageShowsItsThumbnailAndOpensFullScreen) {
  backend->enqueueReply(png(8, 6));
  const auto picture = file(FileFormat::png, ChatMessageSender::user);
  // A tap reports this state, which configureContent is not relied on to set; the delegate
  // expectation below compares against the same value.
  cell->state = AttachmentCellState::content(picture);
  cell->configureContent(picture);
  settle();
  ASSERT_TRUE(cell->contentImageView()->image());
  EXPECT_EQ(cell->contentImageView()->image()->size(), (ui::Size{8, 6}));
  const auto call = backend->lastCall();
  ASSERT_TRUE(call);
  // The storage path has to appear in the requested address right after "/attachment/".
  EXPECT_NE(call->request.url->absoluteString().find("/attachment/files/a.png"), std::string::npos);
  EXPECT_TRUE(placedRight());
  EXPECT_EQ(cell->chatBubbleView()->layer()->borderWidth(), 1);
  EXPECT_EQ(cell->chatBubbleView()->layer()->borderColor(), ThemeManager::shared()->currentTheme()->buttonOutline());
  EXPECT_FALSE(cell->fullScreenButton()->isHidden());
  EXPECT_TRUE(cell->titleLabel()->isHidden());
  EXPECT_TRUE(cell->blurView()->isHidden());

  // Two separate touch targets, the full screen button and the bubble, each report the same state
  // once, which makes two calls.
  EXPECT_CALL(*delegate, didTapAttachment(AttachmentCellState::content(picture))).Times(2);
  EXPECT_TRUE(ui::Simulator::tap(*cell->fullScreenButton()));
  EXPECT_TRUE(ui::Simulator::tap(*cell->chatBubbleView()));

  // The cell goes from user to bot without prepareForReuse in between, so configureContent itself
  // must take down the old placement. No reply was queued for this second picture, so only the
  // layout is checked.
  cell->configureContent(file(FileFormat::jpeg, ChatMessageSender::bot));
  settle();
  EXPECT_FALSE(placedRight());
  EXPECT_EQ(leadingPins(), 1u);  // the earlier placement is gone
}

TEST_F(AttachmentCellTest, ADeliveredDocumentIsAFiftyTwoPointRowWithItsName) {
  cell->configureContent(file(FileFormat::pdf, ChatMessageSender::bot));
  EXPECT_EQ(cell->bubbleHeightConstraint()->constant(), 52);
  const auto& arranged = cell->contentStackView()->arrangedSubviews();
  ASSERT_EQ(arranged.size(), 1u);
  auto row = std::dynamic_pointer_cast<ActionButton>(arranged.front());
  ASSERT_TRUE(row);
  EXPECT_NE(row->attributedTitle()->string().find("report.pdf"), std::string::npos);
  // The row is an ActionButton used for display: it takes no touches itself.
  EXPECT_FALSE(row->isUserInteractionEnabled());
  EXPECT_EQ(cell->chatBubbleView()->layer()->borderWidth(), 0);
  EXPECT_EQ(cell->chatBubbleView()->backgroundColor(), ui::Color::clear());
  EXPECT_TRUE(cell->fullScreenButton()->isHidden());
  EXPECT_EQ(cell->contentStackView()->alignment(), ui::StackViewAlignment::fill);
  // A document has no thumbnail to fetch, so configuring it must not send a request.
  EXPECT_TRUE(backend->calls().empty());

  // Reused for an image row, the bubble is square again.
  cell->prepareForReuse();
  EXPECT_EQ(cell->bubbleHeightConstraint()->constant(), 200);
  // Compares pointers in order: the document row is gone and the cell's own label and dots are
  // back, in that sequence.
  EXPECT_EQ(cell->contentStackView()->arrangedSubviews(),
            (std::vector<std::shared_ptr<ui::View>>{cell->titleLabel(), cell->bubbleAnimationView()}));
}

TEST_F(AttachmentCellTest, AnUploadShowsThePreviewUnderABlurWithRunningDots) {
  const auto preview = ui::Image::fromBitmap(ui::Bitmap::make(4, 4));
  cell->configureUploading(preview);
  EXPECT_TRUE(placedRight());
  EXPECT_EQ(cell->contentImageView()->image(), preview);
  EXPECT_FALSE(cell->blurView()->isHidden());
  EXPECT_EQ(cell->blurView()->effect(),
            (ui::VisualEffect{ui::VisualEffect::Kind::vibrancy, ui::BlurStyle::systemMaterialDark}));
  // constantOf answers NaN when no such constraint is active, so this also fails if the blur is
  // not tied to the image's top.
  EXPECT_EQ(
      constantOf(*cell->blurView(), ui::LayoutAttribute::top, cell->contentImageView().get(), ui::LayoutAttribute::top),
      20);
  EXPECT_EQ(cell->bubbleAnimationView()->color(), ui::Color::white());
  EXPECT_FALSE(cell->bubbleAnimationView()->isHidden());
  // Running dots show as a non-empty animation list on the first dot's layer.
  EXPECT_FALSE(cell->bubbleAnimationView()->typingBubbles()[0]->layer()->animations().empty());

  // Without a preview the same cell must drop the earlier image and the blur, and the dots turn
  // from white to black.
  cell->configureUploading(nullptr);
  EXPECT_FALSE(cell->contentImageView()->image());
  EXPECT_TRUE(cell->blurView()->isHidden());
  EXPECT_EQ(cell->bubbleAnimationView()->color(), ui::Color::black());
}

TEST_F(AttachmentCellTest, AFailedUploadShowsTheFailureTextAndATapHandsBackTheRetry) {
  // The request travels inside the failed state, so the tap can hand back the same bytes, name and
  // format for another attempt.
  const AttachmentRequest retry{{1, 2, 3}, "photo.png", FileFormat::png};
  cell->state = AttachmentCellState::uploadFailed(retry);
  cell->configureUploadFailed();
  EXPECT_TRUE(placedRight());
  EXPECT_EQ(cell->chatBubbleView()->backgroundColor(), colorFromHexString("#232F41"));
  EXPECT_EQ(cell->titleLabel()->text(), localizedText(LocalizationKey::uploadFileFailed));
  EXPECT_EQ(cell->titleLabel()->textColor(), ui::Color::white());
  EXPECT_FALSE(cell->titleLabel()->isHidden());
  EXPECT_TRUE(cell->bubbleAnimationView()->typingBubbles()[0]->layer()->animations().empty());
  EXPECT_CALL(*delegate, didTapAttachment(AttachmentCellState::uploadFailed(retry))).Times(1);
  EXPECT_TRUE(ui::Simulator::tap(*cell->chatBubbleView()));

  ::testing::Mock::VerifyAndClearExpectations(delegate.get());
  // The earlier expectation has just been verified and cleared, so this one counts alone. With no
  // state the tap still lands on the bubble, but there is nothing to hand over.
  EXPECT_CALL(*delegate, didTapAttachment(_)).Times(0);
  cell->state.reset();
  EXPECT_TRUE(ui::Simulator::tap(*cell->chatBubbleView()));
}

TEST_F(AttachmentCellTest, AThumbnailThatArrivesAfterReuseIsDropped) {
  // Holding must start before the cell is configured, otherwise the thumbnail could arrive before
  // the reuse.
  backend->holdCompletions(true);
  backend->enqueueReply(png(8, 6));
  cell->configureContent(file(FileFormat::png, ChatMessageSender::bot));
  settle();
  cell->prepareForReuse();
  // An upload without a preview sets no image of its own, so any image found at the end could only
  // be the late thumbnail.
  cell->configureUploading(nullptr);
  // Asserting that a held reply existed keeps the case from passing merely because nothing was
  // ever requested.
  ASSERT_TRUE(backend->completeNext());
  settle();
  EXPECT_FALSE(cell->contentImageView()->image());
}

TEST_F(AttachmentCellTest, HighlightingDimsTheRow) {
  // Alpha is read straight after each call, with no time advanced.
  cell->setHighlighted(true, false);
  EXPECT_EQ(cell->alpha(), 0.6);
  cell->setHighlighted(false, false);
  EXPECT_EQ(cell->alpha(), 1.0);
}

}  // namespace
}  // namespace talvik::testing
