/*
 * Builds the library's error values together with their log text. The factories hand a case and
 * its payload to the private constructor, which renders the text once through render() and
 * caseName(). what() then only returns a pointer into the finished string, which is how it can be
 * noexcept.
 */
#include "Talvik/core/TalvikSDKError.hpp"

#include <utility>

namespace talvik {

namespace {

const char* caseName(TalvikSDKError::Case errorCase) {
  using Case = TalvikSDKError::Case;
  // Without a default label, compilers can warn when a new case has no name here. The return after
  // the switch serves values outside the enum.
  switch (errorCase) {
    case Case::httpError: return "httpError";
    case Case::generic: return "generic";
    case Case::invalidJWTPartCount: return "invalidJWTPartCount";
    case Case::invalidBase64URL: return "invalidBase64URL";
    case Case::invalidJSON: return "invalidJSON";
    case Case::configNotSet: return "configNotSet";
    case Case::connectionIsInProgress: return "connectionIsInProgress";
    case Case::general: return "general";
    case Case::invalidURL: return "invalidURL";
    case Case::noInternetConnection: return "noInternetConnection";
    case Case::tokenInvalid: return "tokenInvalid";
    case Case::tokenMissing: return "tokenMissing";
    case Case::invalidData: return "invalidData";
    case Case::unsupportedVideoPlatform: return "unsupportedVideoPlatform";
  }
  return "unknown";
}

// Quotes inside the text are not escaped.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Two parts give invalidJWTPartCount(2), and a description of x gives generic(description: "x").
// Cases without a printed payload give the bare name.
std::string render(TalvikSDKError::Case errorCase, const std::string& text, int number) {
  using Case = TalvikSDKError::Case;
  std::string name = caseName(errorCase);
  switch (errorCase) {
    case Case::httpError: return name + "(statusCode: " + std::to_string(number) + ")";
    case Case::generic: return name + "(description: " + quoted(text) + ")";
    // Tokens are secrets: the rendering names the count, never the token.
    case Case::invalidJWTPartCount: return name + "(" + std::to_string(number) + ")";
    // The offending part is left out of the log text but stays available through text().
    case Case::invalidBase64URL:
    case Case::invalidJSON: return name;
    default: return name;
  }
}

}  // namespace

// Members are initialised in declaration order, and render() reads text_ because `text` has been
// moved from by then. rendered_ must therefore stay declared last.
TalvikSDKError::TalvikSDKError(Case errorCase, std::string text, int number)
    : case_(errorCase), text_(std::move(text)), number_(number), rendered_(render(case_, text_, number_)) {}

TalvikSDKError TalvikSDKError::httpError(int statusCode) { return TalvikSDKError(Case::httpError, {}, statusCode); }
TalvikSDKError TalvikSDKError::generic(std::string description) {
  return TalvikSDKError(Case::generic, std::move(description));
}
TalvikSDKError TalvikSDKError::invalidJWTPartCount(std::string token, int partCount) {
  return TalvikSDKError(Case::invalidJWTPartCount, std::move(token), partCount);
}
TalvikSDKError TalvikSDKError::invalidBase64URL(std::string part) {
  return TalvikSDKError(Case::invalidBase64URL, std::move(part));
}
TalvikSDKError TalvikSDKError::invalidJSON(std::string part) {
  return TalvikSDKError(Case::invalidJSON, std::move(part));
}

}  // namespace talvik
