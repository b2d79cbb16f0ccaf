/*
 * Downloads from a local HTTP peer into a directory of the test's own and checks both the reported
 * result and what is left on disk. The destination either gets the whole body or stays as it was,
 * and no partial file may remain beside it. That is why most tests put an old file in place first
 * and list the directory afterwards. The peer is shared by the suite, while the directory is made
 * anew for each test.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include <fstream>

#include "platform/foundation/FileLocations.hpp"
#include "platform/net/session/URLSession.hpp"
#include "tests/platform/net/LoadingHelpers.hpp"

namespace platform::net {
namespace {

using namespace platform::net::testing;
using Kind = NetworkError::Kind;
namespace fs = std::filesystem;

class URLSessionDownloadTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { peer_ = std::make_unique<talvik::test::NodePeer>("tests/support/peers/http-peer.js"); }
  static void TearDownTestSuite() { peer_.reset(); }

  void SetUp() override {
    // The process id and the test name keep test runs that go on side by side out of each other's
    // files. Ids are reused, so whatever an earlier process left under the same name is removed
    // before the directory is created.
    directory_ = fs::temp_directory_path() / ("talvik-download-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    destination_ = directory_ / "downloaded_chat.json";
  }
  void TearDown() override { fs::remove_all(directory_); }

  static std::string url(const std::string& path) { return httpBase(*peer_) + path; }

  // The order of a directory listing is unspecified. The callers expect one name or none, so they
  // can compare without sorting.
  std::vector<std::string> filesInDirectory() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) names.push_back(entry.path().filename().string());
    return names;
  }
  void writeOldFile() const { ASSERT_TRUE(writeFileAtomically(destination_, std::string_view("old transcript"))); }
  // A file that cannot be read gives a text no test writes, so the comparison fails with a
  // readable message.
  std::string destinationText() const { return readWholeFile(destination_).value_or("<missing>"); }

  static std::unique_ptr<talvik::test::NodePeer> peer_;
  fs::path directory_;
  fs::path destination_;
};

std::unique_ptr<talvik::test::NodePeer> URLSessionDownloadTest::peer_;

TEST_F(URLSessionDownloadTest, TheWholeBodyReplacesTheDestination) {
  writeOldFile();
  const auto result = download(*URLSession::shared(), requestFor(url("/bytes?n=300000")), destination_);
  ASSERT_FALSE(result.error) << result.error->description();
  EXPECT_EQ(result.location, destination_);
  EXPECT_EQ(result.response->statusCode, 200);
  const auto content = readWholeFile(destination_);
  ASSERT_TRUE(content);
  ASSERT_EQ(content->size(), 300000u);
  // The peer's bytes count from 0 to 250 and start over. As 251 divides no power of two, a block
  // repeated or lost at a usual buffer size breaks the pattern: offset 65536 must hold 25, not 0.
  // The result is gathered in one flag so that a bad body gives one failure, not thousands.
  bool patternHolds = true;
  for (std::size_t i = 0; i < content->size(); ++i) {
    patternHolds = patternHolds && static_cast<unsigned char>((*content)[i]) == i % 251;
  }
  EXPECT_TRUE(patternHolds);
  EXPECT_THAT(filesInDirectory(), ::testing::ElementsAre("downloaded_chat.json"));
}

TEST_F(URLSessionDownloadTest, FailuresLeaveTheDestinationAsItWas) {
  struct Case {
    std::string path;
    Kind kind;
    // Compared only when above zero; 0 and -1 both mean that the case checks the kind alone.
    int code;
    // In seconds. Only the stalled body gets a short one, since running out of time is what it
    // tests; the others must fail for their own reason well before 60.
    double timeout;
  };
  const std::vector<Case> cases = {
      {"/status?code=404", Kind::httpStatus, 404, 60}, {"/status?code=500", Kind::httpStatus, 500, 60},
      {"/status?code=599", Kind::httpStatus, 599, 60}, {"/stall-body", Kind::timedOut, 0, 0.3},
      {"/hang-up", Kind::badServerResponse, -1, 60},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.path);
    // Written again for each case, so that damage done by one case cannot show up as a failure of
    // the next.
    writeOldFile();
    auto request = requestFor(url(item.path));
    request.timeoutInterval = item.timeout;
    const auto result = download(*URLSession::shared(), request, destination_);
    EXPECT_EQ(errorKind(result.error), item.kind);
    if (item.code > 0) {
      EXPECT_EQ(result.error->code, item.code);
    }
    EXPECT_FALSE(result.location);
    EXPECT_EQ(destinationText(), "old transcript");
    EXPECT_THAT(filesInDirectory(), ::testing::ElementsAre("downloaded_chat.json"));
  }
}

// An answer that does not end must not fill the disk: one byte past the cap
// fails the download with an error that names the cap, the part written so
// far is removed and an older file stays. One at the cap is stored whole.
TEST_F(URLSessionDownloadTest, ADownloadLargerThanTheCapFailsAndLeavesNoPart) {
  // Writing the cap's worth twice takes seconds on a busy machine.
  constexpr double seconds = 60.0;
  const auto zeros = [](std::uint64_t count) { return requestFor(url("/zeros?n=" + std::to_string(count))); };
  writeOldFile();
  const auto refused = download(*URLSession::shared(), zeros(maximumDownloadSize + 1), destination_, seconds);
  EXPECT_EQ(errorKind(refused.error), Kind::badServerResponse);
  // With no error at all, value_or supplies an empty one and the match simply fails, where reading
  // the missing value would be undefined.
  EXPECT_THAT(refused.error.value_or(NetworkError{}).message, ::testing::HasSubstr("cap of 128 MiB"));
  EXPECT_FALSE(refused.location);
  EXPECT_EQ(destinationText(), "old transcript");
  EXPECT_THAT(filesInDirectory(), ::testing::ElementsAre("downloaded_chat.json"));

  const auto stored = download(*URLSession::shared(), zeros(maximumDownloadSize), destination_, seconds);
  ASSERT_FALSE(stored.error) << stored.error->description();
  // The size is taken from the file system, which avoids reading the whole file back into memory.
  EXPECT_EQ(fs::file_size(destination_), maximumDownloadSize);
}

TEST_F(URLSessionDownloadTest, ACancelledDownloadLeavesNothingBehind) {
  Outcome<DownloadTaskResult> outcome;
  const auto task = URLSession::shared()->downloadTask(requestFor(url("/stall-body")), destination_,
                                                       outcome.completion(), dispatch::Queue::main());
  task->resume();
  // Cancelling right after resume leaves open how far the request has come. The outcome must be
  // the same at any point: one cancelled result and, as no old file was written here, an empty
  // directory.
  task->cancel();
  const auto result = outcome.wait();
  EXPECT_EQ(errorKind(result.error), Kind::cancelled);
  EXPECT_FALSE(result.location);
  EXPECT_TRUE(filesInDirectory().empty());
}

TEST_F(URLSessionDownloadTest, ADestinationThatCannotBeWrittenFailsAtOnce) {
  // The parent directory "no" does not exist, so no file can be created there.
  const auto result = download(*URLSession::shared(), requestFor(url("/bytes?n=10")), directory_ / "no" / "file");
  EXPECT_EQ(errorKind(result.error), Kind::file);
  EXPECT_FALSE(result.location);

  // A directory in the way: the rename fails and the directory stays.
  fs::create_directories(destination_);
  const auto blocked = download(*URLSession::shared(), requestFor(url("/bytes?n=10")), destination_);
  EXPECT_EQ(errorKind(blocked.error), Kind::file);
  EXPECT_TRUE(fs::is_directory(destination_));
  // The one name listed is the blocking directory itself; a part left over from the failed rename
  // would appear as a second.
  EXPECT_THAT(filesInDirectory(), ::testing::ElementsAre("downloaded_chat.json"));
}

}  // namespace
}  // namespace platform::net
