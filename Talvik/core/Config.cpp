/*
 * Answers what the build's configuration says: environment, service addresses, keys, version and
 * logging options, looked up through Utils. Two answers are kept in the run's state, the
 * environment name and the local or cloud origin, each tied to the ResourceBundle revision so that
 * a change of revision makes it be read again. A missing required value is logged as a fault and
 * becomes an empty string, while optional ones give nullopt or a default.
 */
#include "Talvik/core/Config.hpp"

#include <atomic>
#include <mutex>
#include <optional>

#include "Talvik/core/LogConstants.hpp"
#include "Talvik/core/LogHelper.hpp"
#include "Talvik/core/Utils.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "platform/foundation/RunState.hpp"

namespace talvik {

namespace {

constexpr std::string_view configList = "Config";
constexpr int defaultPort = 80;

// Kept until the resources directory is set again.
struct KeptValues {
  // Guards the two fields below. whereami stays outside it because environment() can log a missing
  // value while holding the lock, and the log filter reads whereami for that entry.
  std::mutex mutex;
  std::optional<std::string> environmentName;
  std::uint64_t environmentRevision = 0;
  // Read by the log filter for every entry: the directory's revision times
  // four plus 1 for local, 2 for cloud; 0 not yet read.
  std::atomic<std::uint64_t> whereami{0};
};

constexpr std::uint64_t whereamiLocal = 1;
constexpr std::uint64_t whereamiCloud = 2;

// The list is part of the build: a missing required value is a packaging fault.
void reportMissing(const std::string& what) {
  LogHelper::log({"Config: missing required value " + what}, &LogConstants::defaultLogger(), LogType::fault);
}

std::optional<std::string> stringValue(std::string_view key) {
  auto value = Utils::getValue(configList, key);
  if (value && value->string()) return *value->string();
  return std::nullopt;
}

std::string requiredString(std::string_view key) {
  if (auto text = stringValue(key)) return *text;
  reportMissing(std::string(key));
  return "";
}

std::string environment() {
  // Read before the value: if the directory changes in between, the name is filed under the older
  // revision and read again at the next call.
  const auto revision = ResourceBundle::revision();
  // Held to the end of the call, so the reference into it stays valid even if another thread
  // renews the run's state.
  auto store = platform::RunState::current();
  auto& kept = store->get<KeptValues>();
  std::lock_guard lock(kept.mutex);
  if (!kept.environmentName || kept.environmentRevision != revision) {
    kept.environmentName = requiredString("ENVIRONMENT");
    kept.environmentRevision = revision;
  }
  return *kept.environmentName;
}

// An absent optional entry is silent, but an entry without a host text is reported in either case.
// With `required` set the result is never nullopt, which baseURL() relies on when it dereferences
// it.
std::optional<std::string> optionalBaseURL(std::string_view key, bool required) {
  auto entry = Utils::getConfigDictionary(key, environment());
  if (!entry && !required) return std::nullopt;
  const platform::plist::Value::Dictionary empty;
  const auto& dictionary = entry ? *entry : empty;
  auto host = dictionary.find("host");
  if (host == dictionary.end() || !host->second.string()) {
    reportMissing(std::string(key) + " → " + environment() + " → host");
    return required ? std::optional<std::string>("") : std::nullopt;
  }
  // A port that is missing, not an integer, zero or negative counts as 80, and 80 is left out of
  // the result: host "h" with port 8080 gives "h:8080", with port 0 or 80 just "h".
  std::int64_t port = defaultPort;
  if (auto found = dictionary.find("port");
      found != dictionary.end() && found->second.integer() && *found->second.integer() > 0) {
    port = *found->second.integer();
  }
  if (port == defaultPort) return *host->second.string();
  return *host->second.string() + ":" + std::to_string(port);
}

std::string baseURL(std::string_view key) { return *optionalBaseURL(key, true); }

std::string requiredConfigString(std::string_view key, std::string_view subKey) {
  if (auto text = Utils::getConfigString(key, subKey)) return *text;
  reportMissing(std::string(key) + " → " + std::string(subKey));
  return "";
}

}  // namespace

bool Config::isDevelopment() { return environment() == "development"; }
bool Config::isProduction() { return environment() == "production"; }

std::string Config::environmentDisplayName() {
  auto name = environment();
  // Another name, say "staging", displays as an empty string, though environmentConfigKeyName()
  // returns it unchanged.
  return name == "development" || name == "production" ? name : "";
}

std::string Config::environmentConfigKeyName() { return environment(); }
std::string Config::API_BASE_URL() { return baseURL("API_BASE_URL"); }
std::string Config::API_ENDPOINT() { return requiredString("API_ENDPOINT"); }
std::string Config::API_PATH() { return API_BASE_URL() + "/" + API_ENDPOINT(); }
std::string Config::SETTINGS_BASE_URL() { return baseURL("SETTINGS_BASE_URL"); }
std::optional<std::string> Config::REALTIME_BASE_URL() { return optionalBaseURL("REALTIME_BASE_URL", false); }
std::optional<std::string> Config::WEB_CHAT_BASE_URL() { return optionalBaseURL("WEB_CHAT_BASE_URL", false); }

bool Config::LOG_PRINTS() {
  auto value = Utils::getValue(configList, "LOG_PRINTS");
  return value && value->boolean() ? *value->boolean() : false;
}

std::string Config::VERSION() { return stringValue("VERSION").value_or("0.0.0"); }
std::string Config::BUILD() { return stringValue("BUILD").value_or("0"); }
// The environment's name is the sub-key, so each environment needs its own entry under PUSHER_KEY.
std::string Config::PUSHER_KEY() { return requiredConfigString("PUSHER_KEY", environment()); }
std::string Config::SENTRY_DSN() { return requiredConfigString("SENTRY", "dsn"); }

std::string Config::whereami() {
  const auto revision = ResourceBundle::revision();
  auto store = platform::RunState::current();
  auto& kept = store->get<KeptValues>();
  auto value = kept.whereami.load();
  if (value == 0 || value / 4 != revision) {
    // At revision 3 a local origin is stored as 3 * 4 + 1 = 13; 13 / 4 gives back the revision and
    // 13 % 4 the origin. At revision 4 the stored 13 no longer matches and is replaced. A missing
    // text counts as cloud and is not reported, since logging from here would lead back through
    // the log filter.
    value = revision * 4 + (stringValue("whereami") == "local" ? whereamiLocal : whereamiCloud);
    kept.whereami.store(value);
  }
  return value % 4 == whereamiLocal ? "local" : "cloud";
}

}  // namespace talvik
