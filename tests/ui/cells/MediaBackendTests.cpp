/*
 * Runs image, attachment and video cells and the SVG renderer against a local development backend,
 * so requests, decoding and display are tested together. One backend serves the whole suite, and
 * the fixture resets it and empties the URL cache before each test. Results arrive through the
 * main loop: a test starts the work, runs the loop until a condition holds, and then looks at the
 * view, the console or the requests the backend recorded.
 */
#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/HTTPClient.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "Talvik/ui/cells/AttachmentCell.hpp"
#include "Talvik/ui/cells/ImageCell.hpp"
#include "Talvik/ui/cells/SVGWebViewDelegate.hpp"
#include "Talvik/ui/cells/VideoCell.hpp"
#include "platform/dispatch/MainLoop.hpp"
#include "platform/net/http/URLCache.hpp"
#include "platform/graphics/Screen.hpp"
#include "tests/api/ApiTestSupport.hpp"
#include "tests/support/DevBackend.hpp"
#include "tests/ui/cells/CellTestSupport.hpp"

namespace talvik::testing {
namespace {

// Cells and the SVG renderer against the dev backend's media.
class MediaBackendTest : public KitTest {
protected:
  // Runs before the first fixture is constructed. It has to, because the config member and the
  // constructor body both dereference backend_.
  static void SetUpTestSuite() { backend_ = std::make_unique<test::DevBackend>(); }
  static void TearDownTestSuite() { backend_.reset(); }

  MediaBackendTest() {
    backend_->reset(true);
    HTTPClient::setSession(nullptr);
    // A response cached by an earlier test could fill a cell without a request, and the tests that
    // count backend requests would then fail.
    platform::net::URLCache::shared()->removeAllCachedResponses();
    SVGWebViewDelegate::install();
  }

  // The name is appended as it is and the parse result is dereferenced unchecked, so pass only
  // names that form a valid URL.
  static platform::URL asset(const std::string& name) {
    return *platform::URL::parse(backend_->url("/assets/" + name));
  }

  // Runs the main loop until `done`, for at most ten seconds of real time.
  static bool waitUntil(const std::function<bool()>& done) {
    return platform::dispatch::MainLoop::shared().runUntil(done, 10.0);
  }

  // What the callback received. `called` is the condition the loop waits on, and `calls` reveals a
  // callback that fires more than once.
  struct Rendered {
    bool called = false;
    int calls = 0;
    std::shared_ptr<ui::Image> image;
    std::optional<Error> error;
  };
  std::shared_ptr<Rendered> render(const std::string& svg) {
    // Shared with the callback by value, so an answer that comes after the wait has given up still
    // writes to live memory.
    auto rendered = std::make_shared<Rendered>();
    // The delegate is a temporary that is gone at the end of this statement, so the rendering has
    // to finish without the caller keeping it.
    SVGWebViewDelegate().renderSVG(svg, [rendered](std::shared_ptr<ui::Image> image, std::optional<Error> error) {
      ++rendered->calls;
      rendered->called = true;
      rendered->image = std::move(image);
      rendered->error = std::move(error);
    });
    EXPECT_FALSE(rendered->called);  // never inline
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns one.
    EXPECT_TRUE(waitUntil([&] { return rendered->called; }));
    // Pending work gets a chance to run before the calls are counted; a second callback would
    // otherwise be missed.
    settle();
    EXPECT_EQ(rendered->calls, 1);
    return rendered;
  }

  static std::unique_ptr<test::DevBackend> backend_;
  // Initialised before the constructor body runs, and kept for as long as the fixture lives.
  test::BackendConfig config{backend_->port()};
};

std::unique_ptr<test::DevBackend> MediaBackendTest::backend_;

TEST_F(MediaBackendTest, AnSvgDocumentIsDrawnAtItsOwnSize) {
  auto rendered = render(
      "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='40'><rect width='120' "
      "height='40' fill='red'/></svg>");
  ASSERT_TRUE(rendered->image);
  EXPECT_EQ(rendered->image->size(), (ui::Size{120, 40}));
  EXPECT_FALSE(rendered->error);
}

TEST_F(MediaBackendTest, TextThatIsNoSvgFailsWithInvalidDataInsteadOfShowingAsAPage) {
  // A web view could display the first two as a page and so produce an image. All three, the empty
  // string included, must give an error and no image.
  for (const std::string text : {"<html><body><script>alert(1)</script>Hi</body></html>", "plain words", ""}) {
    SCOPED_TRACE(text);
    auto rendered = render(text);
    EXPECT_FALSE(rendered->image);
    ASSERT_TRUE(rendered->error);
    EXPECT_EQ(rendered->error->description(), Error(TalvikSDKError::invalidData()).description());
  }
}

TEST_F(MediaBackendTest, ImageCellsShowBitmapsAndSvgAnswersFromTheBackend) {
  struct Case {
    std::string name;
    std::optional<ui::Size> size;  // none: the view stays empty
  };
  const Case cases[] = {{"carousel-1.png", ui::Size{320, 180}}, {"logo.svg", ui::Size{120, 40}}, {"page.svg", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = ImageCell::make();
    // The 1×1 placeholder makes each outcome visible: a loaded picture changes the size, a failure
    // empties the view. The wait below therefore needs pictures of another size, and counts on
    // configure leaving the placeholder in place until the answer comes.
    cell->imageView()->setImage(ui::Image::placeholder({1, 1}));
    // Cleared for each case, so the single failure line expected below belongs to this image.
    console.clear();
    cell->configure(ChatImage{asset(c.name)}, ImageCarouselSize::medium);
    ASSERT_TRUE(waitUntil([&] {
      const auto image = cell->imageView()->image();
      return (image && image->size() != ui::Size{1, 1}) || !image;
    }));
    const auto image = cell->imageView()->image();
    if (c.size) {
      ASSERT_TRUE(image);
      EXPECT_EQ(image->size(), *c.size);
    } else {
      EXPECT_FALSE(image);
      EXPECT_EQ(linesStartingWith("Failed to load image at " + asset(c.name).absoluteString()).size(), 1u);
    }
  }
}

TEST_F(MediaBackendTest, AnAttachmentCellShowsTheThumbnailOfAnUploadedPicture) {
  auto session = std::make_shared<test::FakeChatSession>();
  ChatAPI::setSessionSource(session);
  // The order is fixed: the source is set, connect supplies the token and chat id, and only with
  // these in the session is the file uploaded.
  auto connected = test::waitFor(ChatAPI::connect());
  ASSERT_TRUE(connected.value);
  session->token = connected.value->token;
  session->id = connected.value->chatID;
  session->bot = "1001";
  // An unusual size, 12 by 9, so that the same size in the cell shows that the uploaded picture
  // made the round trip.
  const auto png = *ui::Image::fromBitmap(ui::Bitmap::make(12, 9))->pngData();
  AttachmentRequest file{Data(png.begin(), png.end()), "photo.png", FileFormat::png};
  auto uploaded = test::waitFor(ChatAPI::uploadFile(file, AttachmentUploadContext::inputField("tmp-1")));
  ASSERT_TRUE(uploaded.value);
  auto attachment = Attachment::from(uploaded.value->attachments.at(0));
  attachment.sender = ChatMessageSender::user;

  auto cell = AttachmentCell::make();
  cell->configureContent(attachment);
  ASSERT_TRUE(waitUntil([&] { return cell->contentImageView()->image() != nullptr; }));
  EXPECT_EQ(cell->contentImageView()->image()->size(), (ui::Size{12, 9}));
  EXPECT_EQ(backend_->requests("attachment").size(), 1u);
  ChatAPI::setSessionSource(nullptr);
}

TEST_F(MediaBackendTest, AVideoCellGetsItsOEmbedDataAndThumbnailFromTheBackend) {
  // Sends both oEmbed lookups to the local backend. The override is static, so it affects all
  // video cells until it is set back to nullopt at the end.
  VideoCell::setOEmbedEndpoints(VideoCell::OEmbedEndpoints{*platform::URL::parse(backend_->url("/oembed")),
                                                           *platform::URL::parse(backend_->url("/api/oembed.json"))});
  // The first link contains "&t=1" and has to come back whole in the iframe markup. Placed
  // unescaped in a query string, it would be cut at the "&".
  for (const std::string link : {"https://www.youtube.com/watch?v=a&t=1", "https://vimeo.com/42"}) {
    SCOPED_TRACE(link);
    auto cell = VideoCell::make();
    cell->configure(*platform::URL::parse(link));
    ASSERT_TRUE(waitUntil([&] { return cell->videoBackground()->image() != nullptr; }));
    EXPECT_EQ(cell->videoBackground()->image()->size(), (ui::Size{48, 27}));
    ASSERT_TRUE(cell->embedData());
    EXPECT_EQ(cell->embedData()->html, "<iframe src=\"" + link + "\"></iframe>");
  }
  const auto requests = backend_->requests("oembed");
  // One lookup for each of the two links.
  ASSERT_EQ(requests.size(), 2u);
  VideoCell::setOEmbedEndpoints(std::nullopt);
}

}  // namespace
}  // namespace talvik::testing
