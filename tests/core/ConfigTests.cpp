/*
 * Tests how Config and Utils turn the list in Config.plist into settings, and how ResourceBundle
 * picks the directory that list is read from. The ConfigTest cases edit a dictionary in memory,
 * write it through the fixture and then call the static readers. The list is kept after it is
 * read, so the order of writing, reading and setting the directory matters: changing the file
 * alone leaves the old values in place, while setting the directory again drops them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Talvik/core/Config.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "Talvik/core/Utils.hpp"
#include "support/ConfigFixture.hpp"
#include "tests/support/FreshRunState.hpp"

using namespace talvik;
using Dictionary = platform::plist::Value::Dictionary;
using platform::plist::Value;

namespace {

// Googletest builds a new fixture object for each test, so edits to config in one test do not
// reach the next.
class ConfigTest : public ::testing::Test {
protected:
  test::ConfigFixture resources;
  Dictionary config = test::ConfigFixture::developmentConfig();
};

TEST_F(ConfigTest, PortDecidesWhetherTheBaseURLCarriesIt) {
  struct Case {
    std::optional<Value> port;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "http://h"}, {Value(80), "http://h"},     {Value(0), "http://h"},
      {Value(-3), "http://h"},    {Value("8080"), "http://h"}, {Value(8080), "http://h:8080"},
  };
  for (const auto& c : cases) {
    // Built anew for each row, so the row without a port really has no "port" key instead of one
    // left by the row before.
    Dictionary entry{{"host", "http://h"}};
    if (c.port) entry["port"] = *c.port;
    config["API_BASE_URL"] = Dictionary{{"development", entry}};
    config["SETTINGS_BASE_URL"] = Dictionary{{"development", entry}};
    // Each row depends on this call making the library read again; rewriting the file by itself
    // would leave the first row's values in use.
    resources.write(config);
    EXPECT_EQ(Config::API_BASE_URL(), c.expected);
    EXPECT_EQ(Config::SETTINGS_BASE_URL(), c.expected);
  }
}

TEST_F(ConfigTest, ApiPathJoinsBaseAndEndpointWithOneSlash) {
  config["API_BASE_URL"] = Dictionary{{"development", Dictionary{{"host", "https://127.0.0.1"}}}};
  resources.write(config);
  // The base has no port here, so the result is the host, one "/" and the endpoint "api" from the
  // development list.
  EXPECT_EQ(Config::API_PATH(), "https://127.0.0.1/api");
  EXPECT_EQ(Config::PUSHER_KEY(), "dev-key");
  EXPECT_EQ(Config::SENTRY_DSN(), "http://key@127.0.0.1/1");
}

TEST_F(ConfigTest, OptionalValuesFallBackToTheirDefaults) {
  resources.write(config);
  EXPECT_FALSE(Config::LOG_PRINTS());
  EXPECT_EQ(Config::VERSION(), "0.0.0");
  EXPECT_EQ(Config::BUILD(), "0");
  EXPECT_EQ(Config::whereami(), "cloud");

  config["LOG_PRINTS"] = true;
  config["VERSION"] = "2.3.4";
  config["BUILD"] = 17;  // not a string
  resources.write(config);
  EXPECT_TRUE(Config::LOG_PRINTS());
  EXPECT_EQ(Config::VERSION(), "2.3.4");
  // A value of the wrong type counts as missing: the integer 17 gives the default "0", not "17".
  EXPECT_EQ(Config::BUILD(), "0");
}

TEST_F(ConfigTest, WhereamiIsLocalOnlyForTheExactText) {
  // The comparison respects case and type, and whatever is not exactly "local" reads as "cloud",
  // even the integer 1.
  const std::pair<Value, std::string> cases[] = {
      {"local", "local"}, {"Local", "cloud"}, {"LOCAL", "cloud"}, {"cloud", "cloud"}, {Value(1), "cloud"}};
  for (const auto& [value, expected] : cases) {
    config["whereami"] = value;
    resources.write(config);
    EXPECT_EQ(Config::whereami(), expected);
  }
}

TEST_F(ConfigTest, EnvironmentNameIsReadOnceAndUsedAsTheLookupKey) {
  config["ENVIRONMENT"] = "staging";
  config["PUSHER_KEY"] = Dictionary{{"staging", "staging-key"}};
  resources.write(config);
  // A name that is neither development nor production has an empty display name, yet its raw text
  // still selects the entry: "staging" finds "staging-key".
  EXPECT_FALSE(Config::isDevelopment());
  EXPECT_FALSE(Config::isProduction());
  EXPECT_EQ(Config::environmentDisplayName(), "");
  EXPECT_EQ(Config::environmentConfigKeyName(), "staging");
  EXPECT_EQ(Config::PUSHER_KEY(), "staging-key");

  // Changing the list later does not change the environment already read.
  config["ENVIRONMENT"] = "production";
  // Written past the fixture on purpose, so that nothing tells the library the file has changed.
  std::ofstream(resources.directory() / "Config.plist", std::ios::trunc) << platform::plist::toXML(config);
  EXPECT_EQ(Config::environmentConfigKeyName(), "staging");
}

// The kept values belong to the list they were read from: a host that points
// the library at its own resources after a first read gets the new list's.
TEST_F(ConfigTest, KeptValuesFollowTheHostToAnotherResourcesDirectory) {
  config["whereami"] = "local";
  resources.write(config);
  EXPECT_TRUE(Config::isDevelopment());
  EXPECT_EQ(Config::whereami(), "local");

  test::ConfigFixture hostResources;
  // This list leaves whereami as the development list has it, which reads as "cloud", so a "local"
  // kept from the first list would show up below.
  auto production = test::ConfigFixture::developmentConfig();
  production["ENVIRONMENT"] = "production";
  std::ofstream(hostResources.directory() / "Config.plist") << platform::plist::toXML(production);
  ResourceBundle::setDirectory(hostResources.directory());
  EXPECT_TRUE(Config::isProduction());
  EXPECT_EQ(Config::whereami(), "cloud");
}

// Readers run for every request and log entry, so the list is read once; a
// host that changes it points the library at the directory again.
TEST_F(ConfigTest, TheListIsReadOnceUntilTheDirectoryIsSetAgain) {
  const auto file = resources.directory() / "Config.plist";
  EXPECT_EQ(Utils::getValue("Config", "API_ENDPOINT"), Value(""));  // no list yet
  resources.write(config);
  EXPECT_EQ(Config::API_ENDPOINT(), "api");

  config["API_ENDPOINT"] = "changed";
  std::ofstream(file, std::ios::trunc) << platform::plist::toXML(config);
  EXPECT_EQ(Config::API_ENDPOINT(), "api");
  ResourceBundle::setDirectory(resources.directory());
  EXPECT_EQ(Config::API_ENDPOINT(), "changed");

  // Kept values survive even the removal of the file; its absence shows only after the directory
  // is set again.
  std::filesystem::remove(file);
  EXPECT_EQ(Config::API_ENDPOINT(), "changed");
  ResourceBundle::setDirectory(resources.directory());
  EXPECT_EQ(Utils::getValue("Config", "API_ENDPOINT"), Value(""));
}

TEST_F(ConfigTest, ReadersDistinguishMissingKeysFromAMissingList) {
  resources.write(config);
  // A list that exists but lacks the key gives no value, whereas a list that cannot be found gives
  // an empty string. Callers that test only has_value() therefore cannot detect a missing list.
  EXPECT_FALSE(Utils::getValue("Config", "NOPE").has_value());
  EXPECT_EQ(Utils::getValue("Missing", "ENVIRONMENT"), Value(""));
  // These readers go two levels down and also check the type found there. The "development" entry
  // of API_BASE_URL is a dictionary, so the string reader gives nothing for it, and ENVIRONMENT is
  // a string, so there is nothing to look up inside it.
  EXPECT_EQ(Utils::getConfigString("SENTRY", "dsn"), "http://key@127.0.0.1/1");
  EXPECT_FALSE(Utils::getConfigString("API_BASE_URL", "development").has_value());
  EXPECT_TRUE(Utils::getConfigDictionary("API_BASE_URL", "development").has_value());
  EXPECT_FALSE(Utils::getConfigDictionary("ENVIRONMENT", "x").has_value());
}

TEST(ResourceBundleTest, HostDirectoryWinsOverTheEnvironmentVariable) {
  ::setenv("TALVIK_RESOURCES_DIR", "/from/environment", 1);
  EXPECT_EQ(ResourceBundle::directory(), "/from/environment");
  ResourceBundle::setDirectory("/from/host");
  EXPECT_EQ(ResourceBundle::directory(), "/from/host");
  // Starting a new run state drops the directory the host set, so the variable counts again.
  platform::RunState::renew();
  EXPECT_EQ(ResourceBundle::directory(), "/from/environment");
  ::unsetenv("TALVIK_RESOURCES_DIR");
}

// A build tree reads its own source tree's resources, never a copy installed
// on the machine; an installed copy gets its directory from the install step.
TEST(ResourceBundleTest, WithoutHostDirectoryOrVariableABuildTreeReadsItsSourceResources) {
  talvik::testing::FreshRunState freshRun;
  const char* variable = std::getenv("TALVIK_RESOURCES_DIR");
  // The text is copied before unsetenv, since the pointer from getenv need not stay valid after
  // the environment changes. The checks below are EXPECT, not ASSERT, so a failed one still
  // reaches the line that puts the variable back.
  const std::optional<std::string> set = variable ? std::optional<std::string>(variable) : std::nullopt;
  ::unsetenv("TALVIK_RESOURCES_DIR");
  EXPECT_EQ(ResourceBundle::directory(), std::filesystem::path(TALVIK_SOURCE_DIR) / "resources");
  EXPECT_EQ(ResourceBundle::dataDirectory(), ResourceBundle::directory());
  if (set) ::setenv("TALVIK_RESOURCES_DIR", set->c_str(), 1);
}

TEST(ResourceBundleTest, TheShippedConfigPointsAtTheLocalDevBackend) {
  talvik::testing::FreshRunState freshRun;
  ResourceBundle::setDirectory(std::filesystem::path(TALVIK_SOURCE_DIR) / "resources");
  EXPECT_TRUE(Config::isDevelopment());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the port open.
  EXPECT_EQ(Config::API_BASE_URL().rfind("http://127.0.0.1", 0), 0u);
  EXPECT_EQ(Config::SETTINGS_BASE_URL().rfind("http://127.0.0.1", 0), 0u);
  EXPECT_FALSE(Config::PUSHER_KEY().empty());
  EXPECT_EQ(Config::whereami(), "cloud");
}

}  // namespace
