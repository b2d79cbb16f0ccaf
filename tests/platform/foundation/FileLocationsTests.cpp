/*
 * Checks which directories the application uses and how files in them are written, created and
 * read. The fixture gives each test an empty scratch directory and renews the run state around it,
 * so names and overrides set by one test do not reach the next. Writing tests compare contents and
 * permissions, then list the scratch directory to find leftover temporaries. Reading tests put
 * pipes, devices, links and oversized files in the way and expect a prompt refusal with a reason.
 * XDG_DATA_HOME and XDG_CACHE_HOME must be set before the tests run, as their values are used
 * without a null check.
 */
#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/RunState.hpp"

#include <gmock/gmock.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/foundation/Console.hpp"
#include "tests/platform/foundation/NamedPipe.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

class FileLocationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    RunState::renew();
    // Beside the data home, not inside it, so the application's own directories never appear among
    // the entries.
    scratch_ = fs::path(std::getenv("XDG_DATA_HOME")).parent_path() / "file-locations-test";
    // Clears what a run that ended before TearDown may have left.
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }
  void TearDown() override {
    RunState::renew();
    fs::remove_all(scratch_);
  }

  // Lists the top level only, in no defined order; the tests that use it expect a single entry.
  std::vector<fs::path> entries() const { return {fs::directory_iterator(scratch_), fs::directory_iterator()}; }

  fs::path scratch_;
};

TEST_F(FileLocationsTest, DirectoriesFollowTheBaseDirectoriesAndExist) {
  const fs::path dataHome = std::getenv("XDG_DATA_HOME");
  const fs::path cacheHome = std::getenv("XDG_CACHE_HOME");
  EXPECT_EQ(FileLocations::documentsDirectory(), dataHome / "talvik" / "Documents");
  EXPECT_EQ(FileLocations::dataDirectory(), dataHome / "talvik");
  EXPECT_EQ(FileLocations::cachesDirectory(), cacheHome / "talvik");
  // The test makes neither directory itself; it counts on the getters to create what they name.
  EXPECT_TRUE(fs::is_directory(dataHome / "talvik" / "Documents"));
  EXPECT_TRUE(fs::is_directory(cacheHome / "talvik"));

  FileLocations::setApplicationName("HostApp");
  EXPECT_EQ(FileLocations::documentsDirectory(), dataHome / "HostApp" / "Documents");
  EXPECT_EQ(FileLocations::cachesDirectory(), cacheHome / "HostApp");
  // An empty name brings back the default instead of giving a path without a name in it.
  FileLocations::setApplicationName("");
  EXPECT_EQ(FileLocations::applicationName(), "talvik");
}

TEST_F(FileLocationsTest, HostOverridesWinForTheRun) {
  FileLocations::setDocumentsDirectory(scratch_ / "docs");
  FileLocations::setCachesDirectory(scratch_ / "cache");
  FileLocations::setDataDirectory(scratch_ / "data" / "deep");
  // Set after the overrides to show that a later name does not displace them.
  FileLocations::setApplicationName("Other");
  EXPECT_EQ(FileLocations::documentsDirectory(), scratch_ / "docs");
  EXPECT_EQ(FileLocations::cachesDirectory(), scratch_ / "cache");
  EXPECT_EQ(FileLocations::dataDirectory(), scratch_ / "data" / "deep");
  EXPECT_TRUE(fs::is_directory(scratch_ / "data" / "deep"));

  // A new run forgets the overrides and the name together.
  RunState::renew();
  EXPECT_EQ(FileLocations::applicationName(), "talvik");
  EXPECT_EQ(FileLocations::cachesDirectory(), fs::path(std::getenv("XDG_CACHE_HOME")) / "talvik");
}

TEST_F(FileLocationsTest, RelativeOrMissingBaseDirectoryFallsBackToHome) {
  // Copied into strings, because the setenv calls below may invalidate the pointers getenv
  // returned. HOME may be unset, hence the optional.
  const std::string savedData = std::getenv("XDG_DATA_HOME");
  const std::string savedCache = std::getenv("XDG_CACHE_HOME");
  const char* savedHomeValue = std::getenv("HOME");
  const std::optional<std::string> savedHome =
      savedHomeValue ? std::optional<std::string>(savedHomeValue) : std::nullopt;
  ::setenv("HOME", scratch_.c_str(), 1);
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  ::unsetenv("XDG_CACHE_HOME");

  // A relative base directory counts as unset, so both variables lead to the fallback under HOME.
  // These checks must not end the test early: the environment has to be restored below.
  EXPECT_EQ(FileLocations::dataDirectory(), scratch_ / ".local/share/talvik");
  EXPECT_EQ(FileLocations::cachesDirectory(), scratch_ / ".cache/talvik");

  ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
  // An unset HOME is not the same as an empty one, so it is unset again rather than set to "".
  if (savedHome) {
    ::setenv("HOME", savedHome->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST_F(FileLocationsTest, AtomicWriteReplacesTheFileWithThePermissionsAsked) {
  const auto file = scratch_ / "settings.json";
  // Longer than the versions that follow, so that bytes left over from it would show.
  ASSERT_TRUE(writeFileAtomically(file, std::string_view("first version, longer")));
  EXPECT_EQ(fs::status(file).permissions(), ownerReadWrite);

  const std::vector<std::uint8_t> bytes{'n', 'e', 'w', 0, 0xFF};
  ASSERT_TRUE(writeFileAtomically(file, bytes, fs::perms::owner_read));
  // The length is given because the contents hold a zero byte, at which a plain literal would end.
  EXPECT_EQ(readWholeFile(file), std::string("new\0\xff", 5));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read);

  // The file is read-only by now. Replacing it still works, since that takes write permission on
  // the directory, not on the file.
  ASSERT_TRUE(writeFileAtomically(file, std::string_view()));
  EXPECT_EQ(readWholeFile(file), "");
  // A temporary left behind would be a second entry.
  EXPECT_THAT(entries(), ::testing::ElementsAre(file));
}

TEST_F(FileLocationsTest, FailedWriteLeavesTheOldStateAndNoTemporary) {
  const auto directory = scratch_ / "occupied";
  fs::create_directories(directory / "child");
  // A file cannot take the place of a directory, so this fails at the final step of replacing,
  // where a temporary could be left over.
  EXPECT_FALSE(writeFileAtomically(directory, std::string_view("data")));
  EXPECT_TRUE(fs::is_directory(directory / "child"));
  EXPECT_THAT(entries(), ::testing::ElementsAre(directory));

  // A missing parent directory is not created, and a path that ends in a separator names no file.
  EXPECT_FALSE(writeFileAtomically(scratch_ / "missing" / "file", std::string_view("data")));
  EXPECT_FALSE(writeFileAtomically(scratch_ / "", std::string_view("data")));
  EXPECT_THAT(entries(), ::testing::ElementsAre(directory));
}

TEST_F(FileLocationsTest, AnExclusiveCreationNeverReplacesWhatIsThere) {
  const auto file = scratch_ / "identifier";
  EXPECT_EQ(createFileExclusively(file, "first\n"), ExclusiveCreation::created);
  EXPECT_EQ(fs::status(file).permissions(), ownerReadWrite);
  EXPECT_EQ(createFileExclusively(file, "second\n"), ExclusiveCreation::alreadyThere);
  EXPECT_EQ(readWholeFile(file), "first\n");
  // A missing parent is told apart from a file that exists: only the latter gives alreadyThere.
  EXPECT_EQ(createFileExclusively(scratch_ / "missing" / "file", "x"), ExclusiveCreation::failed);
  EXPECT_THAT(entries(), ::testing::ElementsAre(file));
}

TEST_F(FileLocationsTest, ReadingAMissingFileGivesNothingAndALargeOneWhole) {
  EXPECT_EQ(readWholeFile(scratch_ / "absent"), std::nullopt);

  std::string large(300 * 1024, 'x');
  // A zero byte in the middle shows that reading goes by length and does not stop at a terminator.
  large[123456] = '\0';
  ASSERT_TRUE(writeFileAtomically(scratch_ / "large", large));
  EXPECT_EQ(readWholeFile(scratch_ / "large"), large);
}

// Anything may stand where a stored file is kept. What is not a regular file,
// or is larger than a stored file can be, reads as nothing at once and says so.
TEST_F(FileLocationsTest, WhatIsNotAStoredFileReadsAsNothingAtOnce) {
  const talvik::test::NamedPipe pipe(scratch_ / "pipe");
  ASSERT_TRUE(pipe.created());
  fs::create_symlink("/dev/null", scratch_ / "null");
  fs::create_symlink("/dev/zero", scratch_ / "zero");
  fs::create_directory(scratch_ / "directory");
  const auto huge = scratch_ / "huge";
  // resize_file needs an existing file, so an empty one is made first.
  std::ofstream(huge).close();
  fs::resize_file(huge, maximumStoredFileSize + 1);  // sparse: takes no disk

  for (const char* name : {"pipe", "null", "zero", "directory", "huge"}) {
    SCOPED_TRACE(name);
    ConsoleCapture console;
    // Two optionals are nested here: the outer is empty if the read did not finish in time, the
    // inner if it gave no contents.
    const auto read = pipe.within([&] { return readWholeFile(scratch_ / name); });
    ASSERT_TRUE(read) << "the read still waits";
    EXPECT_EQ(*read, std::nullopt);
    // Exactly one line, which names the path; the capture is new for each name, so earlier lines
    // do not count.
    EXPECT_THAT(console.lines(), ::testing::ElementsAre(::testing::HasSubstr((scratch_ / name).string())));
  }

  // The limit itself is allowed: one byte less than the refused size reads whole.
  fs::resize_file(huge, maximumStoredFileSize);
  EXPECT_EQ(readWholeFile(huge).value_or("").size(), maximumStoredFileSize);
}

// What a host or the disk names may be anything. Only a regular file within
// the limit is read; whatever else is refused at once, saying why.
TEST_F(FileLocationsTest, OnlyARegularFileWithinTheLimitIsReadAndAnythingElseIsRefusedAtOnce) {
  using Outcome = FileReadStatus::Outcome;
  constexpr std::size_t limit = 1000;
  const talvik::test::NamedPipe pipe(scratch_ / "pipe");
  ASSERT_TRUE(pipe.created());
  ASSERT_TRUE(writeFileAtomically(scratch_ / "small", std::string_view("small\0file", 10)));
  ASSERT_TRUE(writeFileAtomically(scratch_ / "full", std::string(limit, 'f')));
  const auto sparse = scratch_ / "sparse";
  std::ofstream(sparse).close();
  // With "full" this pins the boundary: 1000 bytes are read, 1001 are refused.
  fs::resize_file(sparse, limit + 1);
  fs::create_symlink("/dev/zero", scratch_ / "zero");
  fs::create_directory(scratch_ / "directory");
  // The link points to itself, so resolving it ends in an error before any file is found.
  fs::create_symlink("loop", scratch_ / "loop");

  const struct {
    fs::path file;
    Outcome outcome;
    std::size_t size;
    std::string description;
  } cases[] = {
      {scratch_ / "small", Outcome::read, 10, "read"},
      {scratch_ / "full", Outcome::read, limit, "read"},
      {scratch_ / "absent", Outcome::missing, 0, "No such file or directory"},
      {sparse, Outcome::tooLarge, 0, "larger than 1000 bytes"},
      // A pseudo-file says it holds nothing: the byte past the limit tells.
      {"/proc/self/smaps", Outcome::tooLarge, 0, "larger than 1000 bytes"},
      {"/proc/self/mem", Outcome::failed, 0, "Input/output error"},
      {scratch_ / "pipe", Outcome::notAFile, 0, "not a regular file"},
      {scratch_ / "zero", Outcome::notAFile, 0, "not a regular file"},
      {scratch_ / "directory", Outcome::notAFile, 0, "not a regular file"},
      {scratch_ / "loop", Outcome::notAFile, 0, "not a regular file (Too many levels of symbolic links)"},
  };
  // A refusal carries no contents, even when the limit was passed only while reading.
  // /proc/self/mem counts as a regular file, but nothing is mapped at address 0, so its error
  // comes from the read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    const auto read = readRegularFile<std::vector<std::uint8_t>>(c.file, limit);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.contents.size(), c.size);
    EXPECT_EQ(read.description(), c.description);
  }
  EXPECT_EQ(readRegularFile<std::string>(scratch_ / "small", limit).contents, std::string("small\0file", 10));
}

// Opening a device runs its driver (a serial line's control lines, a tape's
// rewind): what is no regular file is refused without being opened.
TEST_F(FileLocationsTest, WhatIsNoRegularFileIsRefusedWithoutBeingOpened) {
  const talvik::test::NamedPipe pipe(scratch_ / "pipe");
  ASSERT_TRUE(pipe.created());
  fs::create_directory(scratch_ / "directory");
  // Non-blocking, so that a read with no event pending returns -1 at once instead of waiting.
  const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  for (const char* name : {"pipe", "directory"}) {
    SCOPED_TRACE(name);
    // The watch starts after the pipe and the directory are made, so it reports only what happens
    // from here on.
    ASSERT_GE(::inotify_add_watch(watcher, (scratch_ / name).c_str(), IN_OPEN), 0);
    EXPECT_EQ(readRegularFile<std::string>(scratch_ / name, 1000).outcome, FileReadStatus::Outcome::notAFile);
    // Aligned because the kernel writes inotify_event records into it. It must have room for a
    // whole event: a buffer too small also makes read return -1, which would look like no event.
    alignas(inotify_event) char events[4096];
    EXPECT_EQ(::read(watcher, events, sizeof events), -1) << "it was opened";
  }
  ::close(watcher);
}

TEST_F(FileLocationsTest, ConcurrentWritersLeaveOneWholeVersion) {
  const auto file = scratch_ / "shared";
  {
    std::vector<std::jthread> writers;
    // Each writer fills its 64 KiB with one letter, so a mix of two versions shows as a second
    // letter and a partial one as a wrong length.
    for (char c = 'a'; c < 'a' + 6; ++c) {
      writers.emplace_back([&file, c] {
        for (int i = 0; i < 20; ++i) {
          EXPECT_TRUE(writeFileAtomically(file, std::string(64 * 1024, c)));
        }
      });
    }
    writers.emplace_back([&file] {
      for (int i = 0; i < 100; ++i) {
        // Nothing is a valid answer before the first writer has finished.
        if (const auto text = readWholeFile(file)) {
          // The size comes first, since front() on an empty string is undefined.
          ASSERT_EQ(text->size(), 64u * 1024);
          ASSERT_EQ(text->find_first_not_of(text->front()), std::string::npos);
        }
      }
    });
  }
  // The threads have joined, so a temporary still listed here would be one that a writer left
  // behind.
  EXPECT_THAT(entries(), ::testing::ElementsAre(file));
}

}  // namespace
}  // namespace platform
