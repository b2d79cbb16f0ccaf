#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Talvik/core/Config.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "platform/foundation/RunState.hpp"
#include "platform/plist/PropertyList.hpp"

namespace talvik::test {

// Points the library's resources at a fresh directory holding a "Config" list
// the test writes, and ends the run's state afterwards.
class ConfigFixture {
public:
  ConfigFixture() {
    static int counter = 0;
    directory_ = std::filesystem::temp_directory_path() /
                 ("talvik-resources-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(directory_);
    ResourceBundle::setDirectory(directory_);
  }
  ~ConfigFixture() {
    platform::RunState::renew();
    std::error_code error;
    std::filesystem::remove_all(directory_, error);
  }
  ConfigFixture(const ConfigFixture&) = delete;
  ConfigFixture& operator=(const ConfigFixture&) = delete;

  void write(const platform::plist::Value::Dictionary& config) {
    std::ofstream(directory_ / "Config.plist", std::ios::trunc) << platform::plist::toXML(config);
    // Pointing at the directory again drops the values kept from the old list.
    ResourceBundle::setDirectory(directory_);
  }

  // A complete development list with the given overrides on top.
  static platform::plist::Value::Dictionary developmentConfig() {
    using Dictionary = platform::plist::Value::Dictionary;
    return Dictionary{
        {"ENVIRONMENT", "development"},
        {"API_ENDPOINT", "api"},
        {"API_BASE_URL", Dictionary{{"development", Dictionary{{"host", "http://127.0.0.1"}, {"port", 8080}}}}},
        {"SETTINGS_BASE_URL", Dictionary{{"development", Dictionary{{"host", "http://127.0.0.1"}}}}},
        {"PUSHER_KEY", Dictionary{{"development", "dev-key"}}},
        {"SENTRY", Dictionary{{"dsn", "http://key@127.0.0.1/1"}}},
    };
  }

  const std::filesystem::path& directory() const { return directory_; }

private:
  std::filesystem::path directory_;
};

}  // namespace talvik::test
