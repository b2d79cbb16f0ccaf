/*
 * Runs ImageCell alone and inside ImageCarouselCell against scripted HTTP replies, covering style,
 * size, taps, still images, GIFs and failures. Pictures are told apart by their pixel size, since
 * the replies carry no other mark. The loading cases hold completions back and release them one at
 * a time, which fixes the order in which an old row's reply and a new row's reply arrive. GIF
 * playback is judged from both sides, by asking the view and by looking through the views that the
 * manager drives.
 */
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/ui/cells/ImageCarouselCell.hpp"
#include "Talvik/ui/cells/ImageCell.hpp"
#include "gif/GifImageView.hpp"
#include "gif/GifManager.hpp"
#include "platform/net/http/URLCache.hpp"
#include "tests/support/Simulator.hpp"
#include "tests/support/FakeURLSession.hpp"
#include "tests/support/GifWriter.hpp"
#include "tests/ui/cells/CellTestSupport.hpp"

namespace talvik::testing {
namespace {

using ::testing::_;

// Image and carousel cells against a scripted HTTP session.
class ImageCellTest : public KitTest {
protected:
  // The default GIF manager is swapped for the fixture's own, so that managerDrives inspects the
  // one the cells use. Emptying the shared URL cache makes each case load from the backend.
  ImageCellTest() {
    gif::GifManager::setDefaultManager(gifManager);
    HTTPClient::setSession(backend);
    platform::net::URLCache::shared()->removeAllCachedResponses();
  }
  // The manager, session and cache are shared by the process, so they are reset before the
  // fixture's members go.
  ~ImageCellTest() override {
    gifManager->clear();  // views it still drives and the manager hold each other until then
    gif::GifManager::setDefaultManager(nullptr);
    HTTPClient::setSession(nullptr);
    platform::net::URLCache::shared()->removeAllCachedResponses();
  }

  // Dereferences the parse result, so the text must be a valid address.
  static platform::URL url(const std::string& text) { return *platform::URL::parse(text); }
  static test::ScriptedReply bytes(std::vector<std::uint8_t> body, const std::string& type) {
    test::ScriptedReply reply;
    reply.body = std::move(body);
    reply.headers.set("Content-Type", type);
    return reply;
  }
  static test::ScriptedReply png(int width, int height) {
    return bytes(*ui::Image::fromBitmap(ui::Bitmap::make(width, height))->pngData(), "image/png");
  }
  static test::ScriptedReply gifReply() { return bytes(test::writeTimedGif({10, 10}, 4, 4), "image/gif"); }

  // Compares addresses, so it answers for this very view and not for one showing the same GIF.
  bool managerDrives(const ui::ImageView& view) const {
    const auto& views = gifManager->displayViews();
    return std::any_of(views.begin(), views.end(), [&](const auto& shown) { return shown.get() == &view; });
  }

  std::shared_ptr<gif::GifManager> gifManager = gif::GifManager::make(50 * 1024 * 1024);
  std::shared_ptr<test::FakeURLSession> backend = test::FakeURLSession::make();
  std::shared_ptr<MockChatInteractionDelegate> delegate = std::make_shared<MockChatInteractionDelegate>();
};

// An absent text and an empty one are different inputs: std::nullopt leaves the title or
// description out, "" supplies it without characters. The address must parse, as the result is
// dereferenced.
ChatImage image(const std::string& address, std::optional<std::string> title = std::nullopt,
                std::optional<std::string> description = std::nullopt,
                std::optional<platform::URL> link = std::nullopt) {
  return ChatImage{*platform::URL::parse(address), std::move(title), std::move(description), "alt", std::move(link)};
}

TEST_F(ImageCellTest, StyleMarginsAndLabelsFollowTitleAndDescription) {
  // A conspicuous theme colour, set before any cell is made, shows that the card's shadow follows
  // the theme and not a fixed value.
  ThemeManager::shared()->setUserTheme(CustomTheme(ThemeColors{.defaultShadow = ui::Color::systemRed()}));
  struct Case {
    std::string name;
    ChatImage chatImage;
    ImageCellStyle style;
    ui::DirectionalEdgeInsets margins;
    bool titleHidden;
    bool descriptionHidden;
  };
  const ui::DirectionalEdgeInsets card{12, 10, 12, 10};
  // Two rules meet in this table. A label is hidden when its text is absent, not when it is empty.
  // The plain image style needs both texts present and empty: ("", "") gives image with no
  // margins, while (absent, absent) and ("", "Red") both give product with the card margins of 12
  // and 10.
  const Case cases[] = {
      {"no texts: a card with hidden labels", image("https://i.example/a.png"), ImageCellStyle::product, card, true,
       true},
      {"both texts empty: a plain picture with empty visible labels",
       image("https://i.example/a.png", "", ""),
       ImageCellStyle::image,
       {},
       false,
       false},
      {"a title", image("https://i.example/a.png", "Shoe", std::nullopt), ImageCellStyle::product, card, false, true},
      {"an empty title with a description", image("https://i.example/a.png", "", "Red"), ImageCellStyle::product, card,
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = ImageCell::make();
    cell->configure(c.chatImage, ImageCarouselSize::medium);
    EXPECT_EQ(cell->style, c.style);
    EXPECT_EQ(cell->textStackView()->directionalLayoutMargins(), c.margins);
    EXPECT_EQ(cell->titleLabel()->isHidden(), c.titleHidden);
    EXPECT_EQ(cell->descriptionLabel()->isHidden(), c.descriptionHidden);
    // An absent title has no text to compare; for that case the hidden label checked above is
    // enough.
    if (c.chatImage.title) {
      EXPECT_EQ(cell->titleLabel()->text(), c.chatImage.title);
    }
    // The plain picture's shadow path is compared with the content view's bounds, so the cell
    // needs a real size and a layout pass first. Marking it as needing layout makes sure that pass
    // runs.
    cell->setFrame(ui::Rect::make(0, 0, 180, 240));
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    const auto& layer = *cell->contentView()->layer();
    // A card has a themed shadow and no explicit path; a plain picture has a path, a rounded
    // rectangle of radius 8 over the current bounds.
    if (c.style == ImageCellStyle::product) {
      EXPECT_EQ(layer.shadowColor(), ui::Color::systemRed());
      EXPECT_EQ(layer.shadowOpacity(), 0.08);
      EXPECT_EQ(layer.shadowRadius(), 6);
      EXPECT_FALSE(layer.shadowPath());
    } else {
      EXPECT_EQ(layer.shadowPath(), ui::Path::roundedRect(cell->contentView()->bounds(), 8));
    }
  }
  // This cell is never configured, so the colour and font must come from its creation.
  auto cell = ImageCell::make();
  EXPECT_EQ(cell->descriptionLabel()->textColor(), colorFromHexString("#6A778A"));
  EXPECT_EQ(cell->titleLabel()->font(), ui::Font::boldSystem(16));
}

TEST_F(ImageCellTest, TheImageSideFollowsTheCarouselSize) {
  auto cell = ImageCell::make();
  // A fixed side is a constraint without a second item, hence the null and notAnAttribute. The
  // lambda looks it up anew on each call, so it follows a constraint that was replaced.
  const auto side = [&] {
    return constantOf(*cell->imageView(), ui::LayoutAttribute::width, nullptr, ui::LayoutAttribute::notAnAttribute);
  };
  EXPECT_EQ(side(), 180);  // no size yet counts as medium
  // One cell takes the sizes in turn and ends on medium, so 180 has to be set again after 260 and
  // cannot simply be left over from creation.
  for (auto [size, expected] : {std::pair{ImageCarouselSize::small, 130.0},
                                {ImageCarouselSize::large, 260.0},
                                {ImageCarouselSize::medium, 180.0}}) {
    cell->configure(image("https://i.example/a.png"), size);
    EXPECT_EQ(side(), expected);
    // The height is checked against the same number because the picture is square.
    EXPECT_EQ(constantOf(*cell->imageView(), ui::LayoutAttribute::height, nullptr, ui::LayoutAttribute::notAnAttribute),
              expected);
  }
}

TEST_F(ImageCellTest, ButtonsReportTheImageAndTheLink) {
  auto cell = ImageCell::make();
  cell->delegate = delegate;
  const auto plain = image("https://i.example/a.png", "T");
  cell->configure(plain, ImageCarouselSize::medium);
  // This image has no link, so only the full screen button is offered.
  EXPECT_TRUE(cell->linkButton()->isHidden());
  EXPECT_FALSE(cell->fullScreenButton()->isHidden());
  EXPECT_EQ(cell->fullScreenButton()->accessibilityLabel(), "Open full screen preview");
  EXPECT_CALL(*delegate, didTapImage(ImagePreview::chatImage(plain))).Times(1);
  EXPECT_TRUE(ui::Simulator::tap(*cell->fullScreenButton()));

  // The second image differs in address, so the expectations can tell which one a button reports.
  // A button still bound to the first image would report plain, and a handler added twice would
  // break Times(1).
  const auto linked = image("https://i.example/b.png", "T", "D", url("https://shop.example/b"));
  cell->configure(linked, ImageCarouselSize::medium);  // configured again: each button reports once
  EXPECT_FALSE(cell->linkButton()->isHidden());
  EXPECT_EQ(cell->linkButton()->accessibilityLabel(), "Open link");
  EXPECT_CALL(*delegate, didTapLink(url("https://shop.example/b"))).Times(1);
  EXPECT_CALL(*delegate, didTapImage(ImagePreview::chatImage(linked))).Times(1);
  EXPECT_TRUE(ui::Simulator::tap(*cell->linkButton()));
  EXPECT_TRUE(ui::Simulator::tap(*cell->fullScreenButton()));
  // The link button is tied to the picture's leading edge.
  EXPECT_TRUE(activeConstraint(*cell->linkButton(), ui::LayoutAttribute::leading, cell->imageView().get(),
                               ui::LayoutAttribute::leading));

  cell->delegate.reset();
  EXPECT_TRUE(ui::Simulator::tap(*cell->fullScreenButton()));  // nothing to report to
}

TEST_F(ImageCellTest, ALateImageForARowTheCellNoLongerShowsIsDropped) {
  backend->holdCompletions(true);
  // Both rows use one address, so comparing addresses cannot tell the old reply from the new one;
  // the sizes can, 10 by 10 for the first row and 30 by 20 for the second.
  backend->setReply("https://i.example/same.png", png(10, 10));
  auto cell = ImageCell::make();
  cell->configure(image("https://i.example/same.png"), ImageCarouselSize::medium);
  // Lets the first load get under way, so that the reuse happens with a request outstanding.
  settle();
  cell->prepareForReuse();
  // The next row happens to show the same address.
  backend->setReply("https://i.example/same.png", png(30, 20));
  cell->configure(image("https://i.example/same.png"), ImageCarouselSize::medium);
  settle();
  // The first held reply belongs to the row before the reuse, and the cell must stay empty when it
  // arrives.
  ASSERT_TRUE(backend->completeNext());
  settle();
  EXPECT_FALSE(cell->imageView()->image());
  // The second reply is the current row's own, which proves that the cell still accepts pictures
  // after dropping one.
  ASSERT_TRUE(backend->completeNext());
  settle();
  ASSERT_TRUE(cell->imageView()->image());
  EXPECT_EQ(cell->imageView()->image()->size(), (ui::Size{30, 20}));
}

TEST_F(ImageCellTest, AGifPlaysAndAStillImageAfterItStopsIt) {
  backend->setReply("https://i.example/anim.gif", gifReply());
  backend->setReply("https://i.example/still.GIF", png(7, 7));
  auto cell = ImageCell::make();
  ui::Simulator::attach(*cell, *window);
  cell->configure(image("https://i.example/anim.gif"), ImageCarouselSize::medium);
  settle();
  // The view must report playback and the manager must list the view; after the reuse below,
  // neither may hold.
  EXPECT_TRUE(gif::isAnimatingGif(*cell->imageView()));
  EXPECT_TRUE(managerDrives(*cell->imageView()));

  // Upper-case ".GIF" is not taken for a GIF: it goes through the still-image path.
  cell->prepareForReuse();
  // Checked before the next configure, so it is prepareForReuse that stops playback and not the
  // arrival of another picture.
  EXPECT_FALSE(gif::isAnimatingGif(*cell->imageView()));
  EXPECT_FALSE(managerDrives(*cell->imageView()));
  cell->configure(image("https://i.example/still.GIF"), ImageCarouselSize::medium);
  settle();
  ASSERT_TRUE(cell->imageView()->image());
  EXPECT_EQ(cell->imageView()->image()->size(), (ui::Size{7, 7}));
  // Gives a leftover animation a full second to put one of its frames over the still picture,
  // which would show as a change from 7 by 7.
  advance(1);
  EXPECT_EQ(cell->imageView()->image()->size(), (ui::Size{7, 7}));
}

// A card starts a slow GIF for one row and moves on to the next row, whose
// picture comes before or after the GIF: the GIF must never show there.
TEST_F(ImageCellTest, AGifStillLoadingForThePreviousRowNeverShowsOnTheNextOne) {
  // The next picture's 7 by 7 identifies it in the final check.
  backend->setReply("https://i.example/slow.gif", gifReply());
  backend->setReply("https://i.example/next.png", png(7, 7));
  // Two choices, lone card or carousel and picture or GIF first, give the four cases.
  const struct {
    const char* name;
    bool carousel;  // else the card alone, reused
    bool pictureFirst;
  } cases[] = {
      {"a reused card, the next picture first", false, true},
      {"a reused card, the GIF first", false, false},
      {"a carousel showing the next row, the next picture first", true, true},
      {"a carousel showing the next row, the GIF first", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one address for the GIF, so both caches are emptied each time; otherwise a
    // later case could find it cached and have nothing left loading.
    gifManager->remoteCache().clear();
    platform::net::URLCache::shared()->removeAllCachedResponses();
    // Must be on before the GIF is requested, so that it is still outstanding when the row
    // changes.
    backend->holdCompletions(true);
    std::shared_ptr<ImageCarouselCell> carousel;
    std::shared_ptr<ImageCell> card;
    if (c.carousel) {
      carousel = ImageCarouselCell::make();
      showInWindow(*carousel, *window, 375, 300);
      carousel->configure({image("https://i.example/slow.gif")}, ImageCarouselSize::medium);
      settle();
    } else {
      card = ImageCell::make();
      ui::Simulator::attach(*card, *window);
      card->configure(image("https://i.example/slow.gif"), ImageCarouselSize::medium);
      settle();
      // A lone card has nobody to reuse it, so the test does it by hand; in the carousel branch a
      // second configure changes the row instead.
      card->prepareForReuse();
    }
    // With the picture first, holding is switched off before its request goes out. With the GIF
    // first, holding stays on, so the picture waits and completeNext can release the GIF ahead of
    // it.
    backend->holdCompletions(!c.pictureFirst);
    if (c.carousel) {
      carousel->configure({image("https://i.example/next.png")}, ImageCarouselSize::medium);
      settle();
      // The card is fetched after the carousel has its new row, as the cell showing that row need
      // not be the one that started the GIF.
      card = std::dynamic_pointer_cast<ImageCell>(carousel->carouselView()->cellForItem(ui::IndexPath::make(0, 0)));
      ASSERT_TRUE(card);
    } else {
      card->configure(image("https://i.example/next.png"), ImageCarouselSize::medium);
      settle();
    }
    const auto& picture = *card->imageView();
    if (!c.pictureFirst) {
      ASSERT_TRUE(backend->completeNext());  // the GIF
      // Time for the GIF to load and start if it were going to. The picture is still held, so the
      // view has to be empty here.
      advance(0.5);
      EXPECT_FALSE(picture.image());
      EXPECT_FALSE(managerDrives(picture));
    }
    // Releases whatever the case still holds: the GIF when the picture came first, the picture
    // when the GIF did.
    backend->completeAll();
    advance(1);
    ASSERT_TRUE(picture.image());
    EXPECT_EQ(picture.image()->size(), (ui::Size{7, 7}));
    // The right size alone is not enough: a view still driven by the manager could get a GIF frame
    // later.
    EXPECT_FALSE(managerDrives(picture));
    EXPECT_FALSE(gif::isAnimatingGif(*card->imageView()));
    backend->holdCompletions(false);
  }
}

TEST_F(ImageCellTest, AFailedImageLeavesTheViewEmptyAndIsPrinted) {
  backend->setReply("https://i.example/gone.png", test::ScriptedReply::status(404));
  auto cell = ImageCell::make();
  cell->configure(image("https://i.example/gone.png"), ImageCarouselSize::medium);
  settle();
  EXPECT_FALSE(cell->imageView()->image());
  // Exactly one line, so the failure is neither swallowed nor printed twice.
  EXPECT_EQ(linesStartingWith("Failed to load image at https://i.example/gone.png").size(), 1u);
  // With no picture, the theme's bot message background remains on the view.
  EXPECT_EQ(cell->imageView()->backgroundColor(), ThemeManager::shared()->currentTheme()->botMessageBackground());
}

TEST_F(ImageCellTest, TheCarouselShowsOneCardPerImageAndForwardsTaps) {
  auto carousel = ImageCarouselCell::make();
  // The delegate is set on the carousel alone, so a tap on a card's own button reaches it only if
  // the carousel forwards it.
  carousel->delegate = delegate;
  showInWindow(*carousel, *window, 375, 300);
  const auto linked = image("https://i.example/l.png", "L", std::nullopt, url("https://shop.example/l"));
  const auto plain = image("https://i.example/p.png");
  carousel->configure({linked, plain}, ImageCarouselSize::large);
  settle();
  auto& collection = *carousel->carouselView();
  ASSERT_EQ(collection.numberOfItems(0), 2);
  auto first = std::dynamic_pointer_cast<ImageCell>(collection.cellForItem(ui::IndexPath::make(0, 0)));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, ImageCarouselSize::large);

  // Each call below has its own expectation: selecting item 0 gives the link, selecting item 1
  // gives the plain image, and the full screen button on the first card gives the linked image.
  EXPECT_CALL(*delegate, didTapLink(url("https://shop.example/l"))).Times(1);
  EXPECT_CALL(*delegate, didTapImage(ImagePreview::chatImage(plain))).Times(1);
  EXPECT_CALL(*delegate, didTapImage(ImagePreview::chatImage(linked))).Times(1);
  EXPECT_TRUE(ui::Simulator::selectItem(collection, ui::IndexPath::make(0, 0)));  // a link wins over the image
  EXPECT_TRUE(ui::Simulator::selectItem(collection, ui::IndexPath::make(1, 0)));
  EXPECT_TRUE(ui::Simulator::tap(*first->fullScreenButton()));  // the button still reports the image

  // No size given falls back to medium, even though the carousel was large just before, and the
  // empty list removes both cards.
  carousel->configure({}, std::nullopt);
  EXPECT_EQ(collection.numberOfItems(0), 0);
  EXPECT_EQ(carousel->size(), ImageCarouselSize::medium);
  EXPECT_EQ(
      constantOf(collection, ui::LayoutAttribute::bottom, carousel->contentView().get(), ui::LayoutAttribute::bottom),
      -14);
}

}  // namespace
}  // namespace talvik::testing
