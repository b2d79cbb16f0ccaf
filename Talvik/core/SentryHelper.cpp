/*
 * Each operation defined here ignores its arguments and prints one console line, all but
 * reportError through skip(). No state is kept, so the calls need no order.
 */
#include "Talvik/core/SentryHelper.hpp"

#include "platform/foundation/Console.hpp"

namespace talvik {

void SentryHelper::skip(const char* operation) {
  platform::Console::print(std::string("Sentry not available - skipping ") + operation);
}

void SentryHelper::updateScope(const std::string&) { skip("updateScope"); }
void SentryHelper::addScopeTags(const std::map<std::string, std::string>&) { skip("addScopeTags"); }

void SentryHelper::addBreadcrumb(const std::string&, std::optional<LogType>,
                                 const std::map<std::string, nlohmann::json>&) {
  skip("addBreadcrumb");
}

// Prints one fixed line whether or not `error` holds a value, so the output does not tell the two
// apart.
void SentryHelper::reportError(const std::optional<Error>&, const std::map<std::string, std::string>&,
                               const std::map<std::string, nlohmann::json>&) {
  platform::Console::print("Sentry not available or no error - skipping reportError");
}

void SentryHelper::start(const std::string&) { skip("start"); }
void SentryHelper::stop() { skip("stop"); }

}  // namespace talvik
