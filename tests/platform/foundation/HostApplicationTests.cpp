#include "platform/foundation/HostApplication.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/foundation/Console.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/RunState.hpp"
#include "platform/foundation/UUID.hpp"
#include "tests/platform/foundation/NamedPipe.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

class HostApplicationTest : public ::testing::Test {
protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("talvik-host-" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    newRun();
  }
  void TearDown() override {
    RunState::renew();
    fs::remove_all(directory_);
  }

  // As a new process would start, with the same data directory.
  void newRun() {
    RunState::renew();
    FileLocations::setDataDirectory(directory_);
  }

  fs::path identifierFile() const { return directory_ / "device-identifier"; }

  fs::path directory_;
};

TEST_F(HostApplicationTest, InfoIsUnknownUntilTheHostGivesIt) {
  EXPECT_EQ(HostApplication::info(), (HostApplicationInfo{"unknown", "unknown", "unknown", "unknown"}));
  HostApplication::setInfo({"Shop", "com.example.shop", "2.1.0", ""});
  EXPECT_EQ(HostApplication::info(), (HostApplicationInfo{"Shop", "com.example.shop", "2.1.0", "unknown"}));
  // A value that would break the header it travels in counts as not given.
  HostApplication::setInfo({"Shop\r\nX-Injected: 1", "com.example.shop", "2.1.0", "210"});
  EXPECT_EQ(HostApplication::info().name, "unknown");
  EXPECT_EQ(HostApplication::info().versionCode, "210");
}

TEST_F(HostApplicationTest, TheDeviceIdentifierIsMadeOnceAndKeptAcrossRuns) {
  const auto identifier = HostApplication::deviceIdentifier();
  const auto parsed = UUID::parse(identifier);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(identifier, parsed->uuidString());  // upper case
  EXPECT_EQ(HostApplication::deviceIdentifier(), identifier);

  newRun();
  EXPECT_EQ(HostApplication::deviceIdentifier(), identifier);
  EXPECT_EQ(readWholeFile(identifierFile()), identifier + "\n");
}

TEST_F(HostApplicationTest, ADamagedStoredIdentifierIsReplaced) {
  ASSERT_TRUE(writeFileAtomically(identifierFile(), std::string_view("bad\x01value")));
  const auto identifier = HostApplication::deviceIdentifier();
  EXPECT_TRUE(UUID::parse(identifier));
  EXPECT_EQ(readWholeFile(identifierFile()), identifier + "\n");
}

// A pipe would hold the host at "waiting for the bot's settings" for ever.
TEST_F(HostApplicationTest, APipeWhereTheIdentifierIsKeptIsReplacedAtOnce) {
  const talvik::test::NamedPipe pipe(identifierFile());
  ASSERT_TRUE(pipe.created());
  ConsoleCapture console;
  const auto identifier = pipe.within([] { return HostApplication::deviceIdentifier(); });
  ASSERT_TRUE(identifier) << "still waiting on the pipe";
  EXPECT_THAT(console.lines(), ::testing::Contains(::testing::HasSubstr(identifierFile().string())));
  EXPECT_TRUE(UUID::parse(*identifier));
  EXPECT_EQ(readWholeFile(identifierFile()), *identifier + "\n");
}

TEST_F(HostApplicationTest, TheHostMaySetItsOwnIdentifier) {
  EXPECT_TRUE(HostApplication::setDeviceIdentifier("host-device-7"));
  newRun();
  EXPECT_EQ(HostApplication::deviceIdentifier(), "host-device-7");

  for (const std::string& refused : {std::string(), std::string("a\nb"), std::string(257, 'x')}) {
    EXPECT_FALSE(HostApplication::setDeviceIdentifier(refused));
  }
  EXPECT_EQ(HostApplication::deviceIdentifier(), "host-device-7");
}

// Values made from the host's details are kept until the revision moves, so
// it must move on every change and never come back to an earlier run's value.
TEST_F(HostApplicationTest, TheRevisionMovesWithEveryChangeAndEveryRun) {
  std::vector<std::uint64_t> seen{HostApplication::revision()};
  const std::vector<std::function<void()>> changes{
      [] {
        HostApplication::setInfo({"Shop", "com.example.shop", "1", "1"});
      },
      [] { ASSERT_TRUE(HostApplication::setDeviceIdentifier("host-device-8")); },
      [this] { newRun(); },
  };
  for (const auto& change : changes) {
    change();
    const auto revision = HostApplication::revision();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), revision), 0);
    EXPECT_EQ(HostApplication::revision(), revision);
    seen.push_back(revision);
  }
}

}  // namespace
}  // namespace platform
