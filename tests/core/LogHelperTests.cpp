/*
 * Checks how log calls are filtered, decorated and handed out on two paths: a call with items goes
 * to the published stream, while only a call the filter passes also reaches the system log. The
 * fixture subscribes to the stream and captures the system log, so a test can compare both after
 * one call. What passes depends on the whereami value in the written configuration and on the
 * verbose flag. Prefix and flag are static state, so the fixture's destructor puts them back for
 * the next test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/LogUtils.hpp"
#include "platform/log/LogCapture.hpp"
#include "support/ConfigFixture.hpp"

using namespace talvik;
using platform::log::LogCapture;

namespace {

struct Component : LoggableDefaults {};
struct Networking : LoggableDefaults {
  // Entries logged for this type land in the networking category, while Component keeps the
  // inherited logger and ends up under TalvikSDK.
  static const platform::log::Logger& logger() { return LogConstants::networkingLogger(); }
};

class LogHelperTest : public ::testing::Test {
protected:
  LogHelperTest() {
    // Tests begin in the cloud setting, where a debug entry or one without a level is dropped as
    // long as verbose logging is off.
    config["whereami"] = "cloud";
    resources.write(config);
    published = LogUtils::logStream().sink([this](const LogMessage& m) { messages.push_back(m); });
  }
  ~LogHelperTest() override {
    LogUtils::setLogPrefix("");
    LogUtils::setVerboseLogging(false);
  }

  void setWhereami(const std::string& value) {
    config["whereami"] = value;
    resources.write(config);
  }

  test::ConfigFixture resources;
  platform::plist::Value::Dictionary config = test::ConfigFixture::developmentConfig();
  LogCapture systemLog;
  std::vector<LogMessage> messages;
  // Declared after messages and therefore destroyed before it, since the sink appends to that
  // vector through this.
  platform::reactive::AnyCancellable published;
};

TEST_F(LogHelperTest, LevelFilterTable) {
  using L = std::optional<LogType>;
  struct Row {
    const char* whereami;
    bool verbose;
    L level;
    bool passes;
  };
  const Row rows[] = {
      {"local", false, std::nullopt, true},      {"local", false, LogType::default_, true},
      {"local", false, LogType::info, true},     {"local", false, LogType::debug, true},
      {"local", false, LogType::error, true},    {"local", false, LogType::fault, true},
      {"cloud", true, LogType::default_, false}, {"cloud", true, LogType::info, true},
      {"cloud", true, LogType::debug, true},     {"cloud", true, LogType::error, true},
      {"cloud", true, LogType::fault, true},     {"cloud", false, std::nullopt, false},
      {"cloud", false, LogType::info, true},     {"cloud", false, LogType::debug, false},
      {"cloud", false, LogType::error, true},    {"cloud", false, LogType::fault, true},
  };
  for (const auto& row : rows) {
    // Both inputs are set again for each row, as a flag left over from the row before would change
    // the result: a debug entry in cloud passes with verbose on and is dropped with it off.
    setWhereami(row.whereami);
    LogUtils::setVerboseLogging(row.verbose);
    EXPECT_EQ(LogHelper::shouldLog(row.level), row.passes)
        << row.whereami << " verbose " << row.verbose << " " << LogHelper::levelName(row.level);
  }
}

TEST_F(LogHelperTest, MarkersAndNames) {
  const std::tuple<std::optional<LogType>, const char*, const char*> rows[] = {
      {LogType::error, "❌ ", "error"}, {LogType::fault, "⚠️ ", "fault"}, {LogType::info, "ℹ️ ", "info"},
      {LogType::debug, "🐞 ", "debug"}, {LogType::default_, "🔍 ", "default"}, {std::nullopt, "🔍 ", ""},
  };
  for (const auto& [level, marker, name] : rows) {
    EXPECT_EQ(LogHelper::emojiPrefix(level), marker);
    EXPECT_EQ(LogHelper::levelName(level), name);
  }
}

TEST_F(LogHelperTest, TheLevelInUseIsTheLowestTheFilterPasses) {
  // The order behind these names is default, debug, info: local lets even default_ through,
  // verbose cloud starts at debug and plain cloud at info.
  const std::tuple<const char*, bool, const char*> rows[] = {
      {"local", false, "default"}, {"cloud", true, "debug"}, {"cloud", false, "info"}};
  for (const auto& [whereami, verbose, name] : rows) {
    setWhereami(whereami);
    LogUtils::setVerboseLogging(verbose);
    EXPECT_EQ(LogHelper::levelNameInUse(), name) << whereami << " verbose " << verbose;
  }
}

TEST_F(LogHelperTest, EveryItemCarriesMarkerAndPrefix) {
  // The marker goes before each item and a space joins them, so two items still make one message.
  LogHelper::log<Component>({"a", "b"}, LogType::info);
  LogUtils::setLogPrefix("🟢 TalvikSDK - ");
  LogHelper::log<Component>({"x"}, LogType::error);

  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, "ℹ️ a ℹ️ b");
  EXPECT_EQ(messages[1].message, "❌ 🟢 TalvikSDK - x");
  EXPECT_EQ(messages[1], (LogMessage{"❌ 🟢 TalvikSDK - x", LogType::error, "", "", 0}));

  auto entries = systemLog.entries();
  // Info and error both pass in cloud without verbose logging, so index 1 is the error entry.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].subsystem, "com.talvik.sdk");
  EXPECT_EQ(entries[1].category, "TalvikSDK");
  EXPECT_EQ(entries[1].type, LogType::error);
  EXPECT_EQ(entries[1].message, "❌ 🟢 TalvikSDK - x");
}

TEST_F(LogHelperTest, FilteredEntriesAreStillPublished) {
  LogHelper::log<Component>({"quiet"}, LogType::debug);
  // A call without a level is published as default_, so subscribers see a definite level.
  LogHelper::log<Component>({"default"});
  EXPECT_TRUE(systemLog.entries().empty());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].logLevel, LogType::debug);
  EXPECT_EQ(messages[1].message, "🔍 default");
  EXPECT_EQ(messages[1].logLevel, LogType::default_);
}

TEST_F(LogHelperTest, LocalEnvironmentWritesDefaultEntriesToTheConformersLogger) {
  // Local is needed here, because cloud would drop an entry without a level before it reached any
  // logger.
  setWhereami("local");
  LogHelper::log<Networking>({"request"});
  auto entries = systemLog.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].category, "networking");
  EXPECT_EQ(entries[0].type, LogType::default_);
  EXPECT_EQ(entries[0].message, "🔍 request");
}

TEST_F(LogHelperTest, NoItemsMeansNothingLoggedOrPublished) {
  // Error passes the filter in each setting of the table above, so only the empty item list can
  // explain the silence.
  LogHelper::log<Component>({}, LogType::error);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(systemLog.entries().empty());
}

TEST_F(LogHelperTest, WithoutALoggerTheMiscLoggerIsUsed) {
  // The separator goes between items that already carry their marker, which is why the marker
  // appears on both sides of the bar.
  LogHelper::log({"one", "two"}, nullptr, LogType::info, "|");
  auto entries = systemLog.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].category, "misc");
  EXPECT_EQ(entries[0].message, "ℹ️ one|ℹ️ two");
}

}  // namespace
