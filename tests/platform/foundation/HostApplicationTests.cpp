#include "platform/foundation/HostApplication.hpp"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/foundation/Console.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/RunState.hpp"
#include "platform/foundation/UUID.hpp"
#include "tests/platform/foundation/NamedPipe.hpp"
#include "tests/support/NoFreeDescriptors.hpp"
#include "tests/support/Subprocess.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Names the data directory of a process that takes part in a start race.
constexpr const char* raceDirectoryVariable = "TALVIK_TEST_RACE_DATA_DIRECTORY";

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
  fs::path lockFile() const { return directory_ / "device-identifier.lock"; }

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

// A stored identifier, the host's own here, that cannot be read for a moment
// is kept: the moment's requests go out with a temporary one, and the next
// call, with descriptors free again, reads the stored one.
TEST_F(HostApplicationTest, AnIdentifierThatCannotBeReadForAMomentIsKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!HostApplication::setDeviceIdentifier("host-device-7")) std::_Exit(2);
        newRun();
        // The sanitizer checks a type it meets for the first time through a
        // pipe, which needs free descriptors: it meets this one before.
        (void)std::system_category().message(EMFILE);
        std::string duringTheFailure;
        {
          const talvik::test::NoFreeDescriptors none;
          duringTheFailure = HostApplication::deviceIdentifier();
        }
        const auto stored = readWholeFile(identifierFile()).value_or("nothing\n");
        const auto after = HostApplication::deviceIdentifier();
        std::fprintf(stderr, "during: %s, stored: %s, after: %s.\n",
                     UUID::parse(duringTheFailure) ? "a temporary one" : duringTheFailure.c_str(),
                     stored.substr(0, stored.size() - 1).c_str(), after.c_str());
        fs::remove_all(directory_);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "during: a temporary one, stored: host-device-7, after: host-device-7[.]");
}

// The lock a starting process holds while it reads or makes the identifier,
// taken here as another process would; let go when this goes.
class OtherProcessLock {
public:
  explicit OtherProcessLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600)) {
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~OtherProcessLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  OtherProcessLock(const OtherProcessLock&) = delete;
  OtherProcessLock& operator=(const OtherProcessLock&) = delete;
  bool held() const { return held_; }

private:
  int fd_;
  bool held_ = false;
};

// Another process is replacing the damaged file when this one starts: this
// one waits for it and sends the identifier it stored, and lets the lock go.
TEST_F(HostApplicationTest, AStarterWaitsForAnotherProcessReplacingADamagedIdentifier) {
  ASSERT_TRUE(writeFileAtomically(identifierFile(), std::string_view("bad\x01value")));
  const auto theOthers = UUID::make().uuidString();
  std::future<std::string> sent;
  {
    OtherProcessLock other(lockFile());
    ASSERT_TRUE(other.held());
    sent = std::async(std::launch::async, [] { return HostApplication::deviceIdentifier(); });
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(writeFileAtomically(identifierFile(), theOthers + "\n"));
  }
  EXPECT_EQ(sent.get(), theOthers);
  EXPECT_EQ(readWholeFile(identifierFile()), theOthers + "\n");
  EXPECT_TRUE(OtherProcessLock(lockFile()).held()) << "the lock was kept";
}

// A lock that cannot be had does not keep the identifier from the host: it is
// read or made as without one, and a console line names the lock.
TEST_F(HostApplicationTest, WithoutTheLockTheIdentifierIsStillReadOrMade) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<void>(const fs::path&)> standInTheWay;
  };
  const std::vector<Case> cases{
      {"a directory where the lock is kept",
       [](const fs::path& lock) {
         fs::create_directory(lock);
         return std::shared_ptr<void>();
       }},
      {"another process holding it for too long",
       [](const fs::path& lock) { return std::make_shared<OtherProcessLock>(lock); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    newRun();
    fs::remove_all(lockFile());
    ASSERT_TRUE(writeFileAtomically(identifierFile(), std::string_view("bad\x01value")));
    const auto inTheWay = c.standInTheWay(lockFile());
    ConsoleCapture console;
    const auto identifier = HostApplication::deviceIdentifier();
    EXPECT_TRUE(UUID::parse(identifier));
    EXPECT_EQ(readWholeFile(identifierFile()), identifier + "\n");
    EXPECT_THAT(console.lines(), ::testing::Contains(::testing::HasSubstr(lockFile().string())));
  }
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

// One process of a host, in the race below: ready, then on "go" it asks for
// the identifier. Runs only when started by that test.
TEST(HostApplicationRace, DISABLED_OneProcessStarting) {
  const char* directory = std::getenv(raceDirectoryVariable);
  if (directory == nullptr) GTEST_SKIP() << "started by ProcessesStartingTogetherSendOneIdentifier";
  FileLocations::setDataDirectory(directory);
  std::cout << "ready" << std::endl;
  std::string go;
  std::getline(std::cin, go);
  std::cout << "identifier " << HostApplication::deviceIdentifier() << std::endl;
}

std::optional<std::string> lineStarting(talvik::test::Subprocess& process, const std::string& prefix) {
  while (auto line = process.readLine(20.0)) {
    if (line->starts_with(prefix)) return line->substr(prefix.size());
  }
  return std::nullopt;
}

// Processes of one host that start together with no usable identifier stored:
// one of them stores its own, the others read that one.
TEST_F(HostApplicationTest, ProcessesStartingTogetherSendOneIdentifier) {
  constexpr int processes = 4;
  constexpr int rounds = 4;
  ::setenv(raceDirectoryVariable, directory_.c_str(), 1);
  for (int round = 0; round < rounds; ++round) {
    const bool damaged = round % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(round) + (damaged ? ", damaged file" : ", no file"));
    fs::remove(identifierFile());
    if (damaged) ASSERT_TRUE(writeFileAtomically(identifierFile(), std::string_view("bad\x01value")));
    std::vector<std::unique_ptr<talvik::test::Subprocess>> hosts;
    for (int i = 0; i < processes; ++i) {
      hosts.push_back(std::make_unique<talvik::test::Subprocess>(
          std::vector<std::string>{"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                   "--gtest_filter=HostApplicationRace.DISABLED_OneProcessStarting"},
          talvik::test::Subprocess::Launch{false, true}));
    }
    for (auto& host : hosts) ASSERT_TRUE(lineStarting(*host, "ready")) << "a process did not start";
    for (auto& host : hosts) host->writeInput("go\n");
    std::set<std::string> sent;
    for (auto& host : hosts) {
      const auto identifier = lineStarting(*host, "identifier ");
      ASSERT_TRUE(identifier) << "a process gave no identifier";
      sent.insert(*identifier);
      EXPECT_EQ(host->wait(), 0);
    }
    EXPECT_EQ(sent.size(), 1u) << ::testing::PrintToString(sent);
    EXPECT_EQ(readWholeFile(identifierFile()), *sent.begin() + "\n");
  }
  ::unsetenv(raceDirectoryVariable);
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
