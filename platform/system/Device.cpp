/*
 * Works out the locale and time zone by trying sources in order: a value set by the host, the
 * environment, system files for the zone only, and a fixed default. The host values sit in two
 * process-wide slots, which the setters write and the getters consult first. Nothing found in the
 * environment or files is kept, so later calls look again.
 */
#include "platform/system/Device.hpp"
#include "platform/foundation/Slot.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

Slot<std::optional<std::string>> hostLocale;
Slot<std::optional<std::string>> hostTimeZone;

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to the empty string counts as unset, so the caller moves on to its next source.
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::string trimmed(std::string text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && isSpace(text.back())) text.pop_back();
  while (!text.empty() && isSpace(text.front())) text.erase(text.begin());
  return text;
}

// "/usr/share/zoneinfo/Europe/Berlin" gives "Europe/Berlin".
std::optional<std::string> zoneFromPath(const std::string& path) {
  constexpr std::string_view marker = "zoneinfo/";
  auto at = path.rfind(marker);
  if (at == std::string::npos) return std::nullopt;
  auto zone = path.substr(at + marker.size());
  // The posix/ and right/ trees hold the same zones under another root.
  for (std::string_view tree : {"posix/", "right/"}) {
    if (zone.starts_with(tree)) zone = zone.substr(tree.size());
  }
  if (zone.empty()) return std::nullopt;
  return zone;
}

std::optional<std::string> zoneFromEnvironment() {
  auto tz = environmentValue("TZ");
  if (!tz) return std::nullopt;
  // A leading colon is dropped: ":Europe/Berlin" gives "Europe/Berlin". An absolute path is
  // reduced to its zone name, and one without "zoneinfo/" gives nothing, which sends the caller on
  // to the system files.
  std::string zone = tz->front() == ':' ? tz->substr(1) : *tz;
  if (zone.starts_with("/")) return zoneFromPath(zone);
  if (zone.empty()) return std::nullopt;
  return zone;
}

std::optional<std::string> zoneFromSystemFiles() {
  std::ifstream file("/etc/timezone");
  std::string line;
  if (file && std::getline(file, line)) {
    line = trimmed(line);
    // A blank first line is no answer; the link is tried next.
    if (!line.empty()) return line;
  }
  std::error_code error;
  // With the error_code overload, a missing file or one that is not a symbolic link sets error
  // instead of throwing.
  auto target = std::filesystem::read_symlink("/etc/localtime", error);
  if (!error) return zoneFromPath(target.string());
  return std::nullopt;
}

}  // namespace

std::string Device::localeIdentifier() {
  if (auto locale = hostLocale.get()) return *locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = environmentValue(name);
    if (!value) continue;
    // Without "." or "@" the search gives npos and substr keeps the whole text. "C.UTF-8" becomes
    // "C" and so "en_US_POSIX"; ".UTF-8" becomes empty and the next variable is tried.
    auto identifier = value->substr(0, value->find_first_of(".@"));
    if (identifier == "C" || identifier == "POSIX") return "en_US_POSIX";
    if (!identifier.empty()) return identifier;
  }
  return "en_US";
}

std::string Device::timeZoneIdentifier() {
  if (auto zone = hostTimeZone.get()) return *zone;
  if (auto zone = zoneFromEnvironment()) return *zone;
  if (auto zone = zoneFromSystemFiles()) return *zone;
  return "UTC";
}

void Device::setLocaleIdentifier(std::optional<std::string> identifier) {
  // An empty string is stored as nullopt, so the getter never returns an empty host value.
  hostLocale.set(identifier && !identifier->empty() ? std::move(identifier) : std::nullopt);
}

void Device::setTimeZoneIdentifier(std::optional<std::string> identifier) {
  hostTimeZone.set(identifier && !identifier->empty() ? std::move(identifier) : std::nullopt);
}

}  // namespace platform
