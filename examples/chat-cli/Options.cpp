/*
 * Turns the command line into Options and applies them to the library before the chat runs.
 * parseOptions yields either a full set of options or the first usage error. BackendOverride
 * writes the named addresses into a temporary copy of the library's configuration and points the
 * resource lookup at it, so it must exist before the library reads its configuration and outlive
 * that reading. routeLibraryOutput replaces the sinks of the library's console and log, which are
 * shared by the whole process.
 */
#include "Options.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>

#include "platform/foundation/VisibleText.hpp"
#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/core/ResourceBundle.hpp"
#include "Talvik/ui/kit/FrameworkBundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/log/LogSink.hpp"
#include "platform/plist/PropertyList.hpp"

namespace chatcli {

namespace {

using Dictionary = platform::plist::Value::Dictionary;

// Scheme, host and port only: the library appends its own paths.
std::variant<BaseURL, UsageError> baseURL(const std::string& flag, const std::string& text) {
  auto url = platform::URL::parse(text);
  if (!url || (url->scheme() != "http" && url->scheme() != "https") || !url->host() || url->host()->empty()) {
    return UsageError{flag + " needs an http or https URL, got \"" + text + "\""};
  }
  if ((url->path() != "" && url->path() != "/") || url->query() || url->fragment()) {
    return UsageError{flag + " takes scheme, host and port only, got \"" + text + "\""};
  }
  auto host = *url->host();
  // An IPv6 host holds colons of its own, so it goes back into brackets: "::1" becomes "[::1]" and
  // a port can follow unambiguously. A host that still has its brackets is left alone.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return BaseURL{url->scheme() + "://" + host, url->port()};
}

// The port key is left out when the address named none, rather than filled with a default.
platform::plist::Value hostEntry(const BaseURL& base) {
  Dictionary entry{{"host", base.host}};
  if (base.port) entry["port"] = *base.port;
  return entry;
}

// Sets one environment's value under a key and keeps those of the other environments. A key that
// is missing or holds something other than a dictionary starts over as an empty one, as std::get
// below would throw on another type.
void setForEnvironment(Dictionary& config, const std::string& key, const std::string& environment,
                       platform::plist::Value value) {
  auto& slot = config[key];
  if (!slot.dictionary()) slot = Dictionary{};
  std::get<Dictionary>(slot.storage)[environment] = std::move(value);
}

// The library's lines may quote the backend or the user. Each goes in one
// write, so lines written on several threads stay whole.
void toStandardError(std::string_view line) { std::cerr << platform::visibleLine(line) + '\n'; }

}  // namespace

// Reads from the first element on, so the caller leaves out the program's name, which would count
// as an unknown argument. Parsing stops at the first error, and the options read up to then are
// dropped.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto& flag = arguments[i];
    // Moves the loop's index on to the value, so the loop's own increment then steps past it. The
    // reference `flag` was bound before that and still names the flag in error messages.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    // The target changes only once the address has parsed. An empty value is not caught here but
    // in baseURL, as it has no http or https scheme.
    auto url = [&](std::optional<BaseURL>& target) -> std::optional<UsageError> {
      auto text = value();
      if (!text) return UsageError{flag + " needs a value"};
      auto parsed = baseURL(flag, *text);
      if (auto* error = std::get_if<UsageError>(&parsed)) return *error;
      target = std::get<BaseURL>(parsed);
      return std::nullopt;
    };
    auto text = [&](std::optional<std::string>& target) -> std::optional<UsageError> {
      auto given = value();
      if (!given || given->empty()) return UsageError{flag + " needs a value"};
      target = *given;
      return std::nullopt;
    };

    std::optional<UsageError> error;
    if (flag == "--backend") {
      error = url(options.settingsURL);
      options.apiURL = options.realtimeURL = options.settingsURL;
    } else if (flag == "--settings-url") {
      error = url(options.settingsURL);
    } else if (flag == "--api-url") {
      error = url(options.apiURL);
    } else if (flag == "--realtime-url") {
      error = url(options.realtimeURL);
    } else if (flag == "--realtime-key") {
      error = text(options.realtimeKey);
    } else if (flag == "--bot-key") {
      // botKey is a plain string with a default, so the value passes through an optional that the
      // shared lambda can fill.
      std::optional<std::string> key;
      error = text(key);
      if (key) options.botKey = *key;
    } else if (flag == "--user-token") {
      error = text(options.userToken);
    } else if (flag == "--anonymous") {
      options.anonymous = true;
    } else if (flag == "--verbose") {
      options.verbose = true;
    } else if (flag == "--help" || flag == "-h") {
      // Parsing goes on after the help flag, so a bad argument behind it still comes back as a
      // usage error.
      options.help = true;
    } else {
      error = UsageError{"unknown argument " + flag};
    }
    if (error) return *error;
  }
  // Checked after the loop, so the two exclude each other in either order.
  if (options.anonymous && options.userToken) return UsageError{"--anonymous and --user-token exclude each other"};
  return options;
}

// The bot key shown comes from a default-constructed Options, so the text follows a change of that
// default.
std::string usage(const std::string& defaultBackend) {
  return "usage: talvik-chat-cli [--bot-key KEY] [--backend URL] [--settings-url URL] [--api-url URL]\n"
         "                       [--realtime-url URL] [--realtime-key KEY] [--user-token TOKEN | --anonymous]\n"
         "                       [--verbose]\n"
         "\n"
         "A terminal chat with a Talvik bot, \"" +
         Options{}.botKey +
         "\" unless --bot-key names another.\n"
         "Without addresses it talks to the backend that the library's configuration names\n"
         "(" +
         defaultBackend +
         ", the dev backend); --backend sets all three addresses.\n"
         "Without --user-token or --anonymous the user token comes from the dev backend.\n"
         "The library's own lines go to standard error with --verbose, else only its errors.\n"
         "Control characters and bidirectional overrides in what it prints show as escapes (\\x1b,\n"
         "\\u009b, \\u202e). A message's text keeps its line breaks; everything else (buttons, names,\n"
         "file names, forms, alerts) keeps to its line, a line break in it showing as \\n or \\r.\n"
         "\n"
         "In the chat: type a line to send it, a number to press that button,\n"
         "/form fills in the bot's open form field by field, /feedback answers the bot's questionnaire,\n"
         "/cancel stops either, /end ends the chat, /restart starts a new one,\n"
         "/lang CODE restarts in that language, /help lists these commands,\n"
         "/quit or Ctrl-D leaves without ending the chat (the next run starts a new one),\n"
         "Ctrl-C ends the chat and leaves.\n"
         "\n"
         "Lines from a pipe run in order, and the program exits with 1 when one could not be sent or\n"
         "did not take: a text, button press or answer that failed, was refused or was unanswered,\n"
         "a form or questionnaire left unfinished, a line with no chat to go to, holding a NUL byte\n"
         "or not UTF-8, a command with nothing to act on (/end with no chat, /cancel with nothing\n"
         "open, /form with no form, /feedback with no chat or no questionnaire, /lang with no code\n"
         "or one the bot does not speak, an unknown command), or a line after /quit or not yet run\n"
         "at Ctrl-C, SIGTERM or a hang-up, each named \"-- not sent after /quit: LINE\" (or \"after\n"
         "the interrupt\").\n";
}

BackendOverride::BackendOverride(const Options& options) {
  auto source = talvik::ResourceBundle::path("Config", "plist");
  if (!source) throw std::runtime_error("the library's Config.plist was not found");
  auto list = platform::plist::readFile(*source);
  if (!list || !list->dictionary()) throw std::runtime_error("cannot read " + source->string());
  // A copy to edit: the library's own file is read and never written.
  auto config = *list->dictionary();
  auto environmentEntry = config.find("ENVIRONMENT");
  // Only the active environment's entries are replaced, so this name must match the one the
  // library will look under. "development" stands in when the list has no such string.
  const std::string environment = environmentEntry != config.end() && environmentEntry->second.string()
                                      ? *environmentEntry->second.string()
                                      : "development";

  const std::map<std::string, const std::optional<BaseURL>*> addresses{{"SETTINGS_BASE_URL", &options.settingsURL},
                                                                       {"API_BASE_URL", &options.apiURL},
                                                                       {"REALTIME_BASE_URL", &options.realtimeURL}};
  for (const auto& [key, address] : addresses) {
    // An address that was not given is skipped, which keeps the entry of the library's list.
    if (*address) setForEnvironment(config, key, environment, hostEntry(**address));
  }
  if (options.realtimeKey) setForEnvironment(config, "PUSHER_KEY", environment, *options.realtimeKey);

  std::string pattern = (std::filesystem::temp_directory_path() / "talvik-chat-cli-XXXXXX").string();
  // mkdtemp replaces the X's in place, so afterwards `pattern` holds the name of the directory it
  // made. The unique name keeps programs running side by side from sharing a copy.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory in " + pattern);
  directory_ = pattern;
  std::ofstream file(directory_ / "Config.plist", std::ios::trunc);
  file << platform::plist::toXML(config);
  // The stream is still open and may hold text in its buffer. Flushing hands the whole list over
  // before the library is pointed at it, and brings out a failed write here instead of losing it
  // in the stream's destructor.
  if (!file.flush()) throw std::runtime_error("cannot write " + (directory_ / "Config.plist").string());
  // The library's pictures stay those of its installed resources: its bundle
  // is made from them before the configuration moves to the copy.
  (void)talvik::frameworkBundle();
  talvik::ResourceBundle::setDirectory(directory_);
}

// The directory the library was pointed at goes away here, so keep the object for as long as the
// configuration may be read. The error_code overload reports a failed removal without throwing,
// which a destructor must not do.
BackendOverride::~BackendOverride() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

// Each branch sets both sinks, so neither the console nor the log keeps its earlier one.
void routeLibraryOutput(bool verbose) {
  using platform::log::LogEntry;
  if (verbose) {
    platform::Console::setSink([](std::string_view line) { toStandardError(line); });
    // Every log entry, in the form the log writes it on its own.
    platform::log::LogSink::setSink([](const LogEntry& entry) {
      toStandardError(entry.subsystem + "[" + entry.category + "] " + std::string(name(entry.type)) + ": " +
                      entry.message);
    });
    // Debug level: the library's debug lines and the message-order trace too.
    talvik::TalvikChatClient::setVerboseLogging(true);
    return;
  }
  // An empty sink swallows the console lines, which keeps them out of the chat on standard output.
  platform::Console::setSink([](std::string_view) {});
  // Nobody reads the console: spare the session its line per held message on every change.
  talvik::Session::setMessageOrderTraceEnabled(false);
  platform::log::LogSink::setSink([](const LogEntry& entry) {
    using platform::log::LogType;
    // Errors go out as their bare message, without the subsystem and category that the verbose
    // form puts in front.
    if (entry.type == LogType::error || entry.type == LogType::fault) toStandardError(entry.message);
  });
}

}  // namespace chatcli
