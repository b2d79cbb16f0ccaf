#pragma once

#include <exception>
#include <string>

namespace talvik {

// The library's own error. Callers pass it on or log it; nothing inspects its
// case to decide what to do, so it has no equality of its own.
class TalvikSDKError : public std::exception {
public:
  enum class Case {
    httpError,
    generic,
    invalidJWTPartCount,
    invalidBase64URL,
    invalidJSON,
    configNotSet,
    connectionIsInProgress,
    general,
    invalidURL,
    noInternetConnection,
    tokenInvalid,
    tokenMissing,
    invalidData,
    unsupportedVideoPlatform,
  };

  static TalvikSDKError httpError(int statusCode);
  static TalvikSDKError generic(std::string description);
  static TalvikSDKError invalidJWTPartCount(std::string token, int partCount);
  static TalvikSDKError invalidBase64URL(std::string part);
  static TalvikSDKError invalidJSON(std::string part);
  static TalvikSDKError configNotSet() { return TalvikSDKError(Case::configNotSet); }
  static TalvikSDKError connectionIsInProgress() { return TalvikSDKError(Case::connectionIsInProgress); }
  static TalvikSDKError general() { return TalvikSDKError(Case::general); }
  static TalvikSDKError invalidURL() { return TalvikSDKError(Case::invalidURL); }
  static TalvikSDKError noInternetConnection() { return TalvikSDKError(Case::noInternetConnection); }
  static TalvikSDKError tokenInvalid() { return TalvikSDKError(Case::tokenInvalid); }
  static TalvikSDKError tokenMissing() { return TalvikSDKError(Case::tokenMissing); }
  static TalvikSDKError invalidData() { return TalvikSDKError(Case::invalidData); }
  static TalvikSDKError unsupportedVideoPlatform() { return TalvikSDKError(Case::unsupportedVideoPlatform); }

  Case errorCase() const noexcept { return case_; }
  // Payloads: the status of httpError, the part count of invalidJWTPartCount.
  int number() const noexcept { return number_; }
  // Payloads: the description of generic, the token or part of the JWT cases.
  const std::string& text() const noexcept { return text_; }

  // The case with its payload, e.g. httpError(statusCode: 404).
  const char* what() const noexcept override { return rendered_.c_str(); }

private:
  explicit TalvikSDKError(Case errorCase, std::string text = {}, int number = 0);

  Case case_;
  std::string text_;
  int number_;
  std::string rendered_;
};

}  // namespace talvik
