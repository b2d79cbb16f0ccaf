#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/api/Language.hpp"
#include "Talvik/api/appearance/CustomTheme.hpp"
#include "Talvik/api/appearance/LocalizationFile.hpp"
#include "Talvik/api/appearance/ThemeManager.hpp"
#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/LogMessage.hpp"
#include "Talvik/core/Promise.hpp"
#include "Talvik/model/settings/ConfigDTO.hpp"
#include "platform/foundation/URL.hpp"

namespace talvik {

// What a settings fetch answers: the bot's active languages and the settings id.
struct ConfigFetchResult {
  std::vector<Language> languages;
  std::string settingsId;  // decimal text

  friend bool operator==(const ConfigFetchResult&, const ConfigFetchResult&) = default;
};

class ConfigServiceProtocol {
public:
  virtual ~ConfigServiceProtocol() = default;
  virtual Promise<ConfigFetchResult> fetchConfig(const std::string& botKey) = 0;
};

// Loads a bot's remote settings and applies them to the running library: the
// current settings, the theme built from their colours, the translation file
// of their texts, the maintenance alert and the offered languages.
class ConfigService final : public ConfigServiceProtocol, public std::enable_shared_from_this<ConfigService> {
public:
  static std::shared_ptr<ConfigService> make(std::shared_ptr<ThemeManager> themeManager = ThemeManager::shared());

  const std::shared_ptr<ThemeManager> themeManager;

  // Rejected with the fetch's error, the decoding error, or "self not
  // available" when the service is gone before the answer; nothing is applied then.
  Promise<ConfigFetchResult> fetchConfig(const std::string& botKey) override;
  // Applies settings as a fetch does once they arrive.
  ConfigFetchResult apply(const ConfigDTO& settings);

  // The settings applied last in this run (see platform::RunState); null until the first.
  static std::shared_ptr<const ConfigDTO> config();
  // Nothing when the configured base and the key do not form an absolute URL.
  static std::optional<platform::URL> settingsURL(const std::string& botKey);
  // "talvik_config" in the documents directory.
  static std::filesystem::path configFileURL();

  // The steps of an application, callable on their own.
  static CustomTheme theme(const StyleDTO& style);
  // Every text of the settings under its key, in key order, an absent one empty.
  static LocalizationFile localizationFile(const TextDTO& text);
  // Replaces the file as a whole: a reader sees the old file or the new one.
  static void saveTranslations(const TextDTO& text);
  static std::vector<Language> languages(const SettingsDTO& settings);

  static const platform::log::Logger& logger() { return LogConstants::defaultLogger(); }
  static LogType defaultLogLevel() { return LogType::default_; }

private:
  explicit ConfigService(std::shared_ptr<ThemeManager> manager) : themeManager(std::move(manager)) {}
};

}  // namespace talvik
