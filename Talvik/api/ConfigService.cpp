/*
 * Loads a bot's settings and spreads them to the parts of the library that depend on them.
 * fetchConfig passes the decoded answer to apply on the promises queue, and apply returns what the
 * caller's promise is fulfilled with. Publishing comes first there, so config() already gives the
 * new settings while theme, translations and alert are still being brought up to date. The static
 * helpers only translate between settings and the library's own types, apart from
 * saveTranslations, which writes to disk.
 */
#include "Talvik/api/ConfigService.hpp"

#include <mutex>

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/api/appearance/HexColor.hpp"
#include "Talvik/core/Config.hpp"
#include "Talvik/core/LifecycleVars.hpp"
#include "Talvik/core/SentryHelper.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/FileLocations.hpp"
#include "platform/foundation/RunState.hpp"

namespace talvik {

namespace {

// The mutex guards the pointer alone. The settings behind it are const and replaced as a whole, so
// a reader can go on using its copy of the pointer after the lock is released.
struct CurrentConfig {
  std::mutex mutex;
  std::shared_ptr<const ConfigDTO> config;
};

// The fallback covers only an absent setting. One that is present but malformed is still what gets
// parsed, so the fallback does not replace it.
ThemeColor colorOr(const std::optional<std::string>& setting, const char* fallback) {
  return colorFromHexString(setting ? setting : std::optional<std::string>(fallback));
}

}  // namespace

// The constructor is private, which rules out std::make_shared. Ownership by a shared_ptr is
// required, since fetchConfig relies on weak_from_this.
std::shared_ptr<ConfigService> ConfigService::make(std::shared_ptr<ThemeManager> themeManager) {
  return std::shared_ptr<ConfigService>(new ConfigService(std::move(themeManager)));
}

Promise<ConfigFetchResult> ConfigService::fetchConfig(const std::string& botKey) {
  Promise<ConfigFetchResult> result;
  // Held weakly so that a pending request does not keep the service alive.
  std::weak_ptr<ConfigService> weakSelf = weak_from_this();
  ChatAPI::fetchSettings(botKey)
      .whenFulfilled(promisesQueue(),
                     [weakSelf, result](const ConfigDTO& settings) {
                       auto self = weakSelf.lock();
                       if (!self) {
                         result.reject(TalvikSDKError::generic("self not available"));
                         return;
                       }
                       // An exception from any step of apply becomes the rejection. Steps finished
                       // before it stay in effect, so config() may already return these settings.
                       try {
                         result.fulfill(self->apply(settings));
                       } catch (...) {
                         result.reject(Error::current());
                       }
                     })
      .whenRejected(promisesQueue(), [result](const Error& error) { result.reject(error); });
  return result;
}

ConfigFetchResult ConfigService::apply(const ConfigDTO& settings) {
  {
    // The copy is made before locking, and the block ends the lock before the later steps.
    // std::mutex is not recursive, so a step that called config() on this thread with the lock
    // held would deadlock.
    auto applied = std::make_shared<const ConfigDTO>(settings);
    auto store = platform::RunState::current();
    auto& current = store->get<CurrentConfig>();
    std::lock_guard lock(current.mutex);
    current.config = std::move(applied);
  }
  SentryHelper::configureScope(settings);
  themeManager->setApiTheme(std::make_shared<const CustomTheme>(theme(settings.style)));
  saveTranslations(settings.text);
  if (settings.maintenanceAlert) {
    LifecycleVars::maintenanceAlert().send(std::make_shared<const MaintenanceAlert>(*settings.maintenanceAlert));
  }
  return ConfigFetchResult{languages(settings.settings), std::to_string(settings.settings.id)};
}

std::shared_ptr<const ConfigDTO> ConfigService::config() {
  auto store = platform::RunState::current();
  auto& current = store->get<CurrentConfig>();
  std::lock_guard lock(current.mutex);
  return current.config;
}

std::optional<platform::URL> ConfigService::settingsURL(const std::string& botKey) {
  // The key stays one path segment whatever it holds.
  auto url = platform::URL::parse(Config::SETTINGS_BASE_URL() + "/settings/" +
                                  platform::percentEncodeQueryValue(botKey) + ".json");
  // Parsing alone does not prove the URL absolute: a base of "cfg" gives "cfg/settings/abc.json",
  // which has no scheme and so yields nothing.
  if (!url || url->scheme().empty() || !url->host()) return std::nullopt;
  return url;
}

std::filesystem::path ConfigService::configFileURL() {
  return platform::FileLocations::documentsDirectory() / "talvik_config";
}

// The outline has no fallback, so an absent one stays whatever colorFromHexString makes of no
// value. The last four colours are fixed and no setting changes them.
CustomTheme ConfigService::theme(const StyleDTO& style) {
  return CustomTheme(ThemeColors{
      .background = colorOr(style.background, "#FFFFFF"),
      .botMessageBackground = colorOr(style.botMessageBackground, "#F1F4F8"),
      .botMessageText = colorOr(style.botMessageTextColor, "#232F41"),
      .buttonBackground = colorOr(style.buttonBackground, "#FFFFFF"),
      .buttonOutline = colorFromHexString(style.buttonOutline),
      .buttonText = colorOr(style.buttonText, "#000000"),
      .chatLogElements = colorOr(style.chatLogElements, "#727272"),
      .navBarBackground = colorOr(style.headerBackground, "#445265"),
      .navBarText = colorOr(style.headerText, "#FFFFFF"),
      .inputBackground = colorOr(style.inputBackground, "#F4F7FA"),
      .inputText = colorOr(style.inputText, "#0C141F"),
      .userMessageBackground = colorOr(style.userMessageBackground, "#0069FF"),
      .userMessageText = colorOr(style.userMessageTextColor, "#FFFFFF"),
      .buttonSelectedBackground = colorFromHexString(std::string("#000000"))->withAlpha(0.18),
      .defaultShadow = ui::Color::black().withAlpha(0.08),
      .inputCursor = colorFromHexString(std::string("#000000")),
      .maintenanceHeaderBackground = colorFromHexString(std::string("#F9EF94")),
  });
}

LocalizationFile ConfigService::localizationFile(const TextDTO& text) {
  LocalizationFile file;
  for (auto key : allLocalizationKeys()) {
    // A null pointer leaves the key out of the file, while a text that is merely unset still gets
    // an entry.
    if (const auto* texts = interfaceText(text, key)) file.values.push_back({key, texts->value_or(PerLanguageText{})});
  }
  return file;
}

void ConfigService::saveTranslations(const TextDTO& text) {
  std::string encoded;
  try {
    // Encoding finishes before the file is touched, so a failure keeps the previous translations
    // and, being only printed, lets apply carry on.
    encoded = platform::coding::encodeJSON(localizationFile(text));
  } catch (const std::exception& error) {
    platform::Console::print(std::string("Error saving translations to disk: ") + error.what());
    return;
  }
  platform::writeFileAtomically(configFileURL(), encoded);
}

std::vector<Language> ConfigService::languages(const SettingsDTO& settings) {
  std::vector<Language> offered;
  // The presence of this list decides, not its content: if its one entry is inactive, the result
  // is empty even when `languages` below has active ones.
  if (settings.supportedLanguages) {
    for (const auto& language : *settings.supportedLanguages) {
      if (!language.isActive) continue;
      offered.push_back({language.code, language.nameLocal, language.nameEnglish, language.isActive, language.isPrimary,
                         language.isLiveTranslation});
    }
    return offered;
  }
  for (const auto& language : settings.languages) {
    // These entries supply no English name, and none is marked primary or live-translated.
    if (language.active) offered.push_back({language.code, language.name, std::nullopt, true, false, false});
  }
  return offered;
}

}  // namespace talvik
