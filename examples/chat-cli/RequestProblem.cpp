/*
 * Words a failed request by the case of its TalvikSDKError; an error of another type gives its own
 * description.
 */
#include "RequestProblem.hpp"

#include "Talvik/core/TalvikSDKError.hpp"

namespace chatcli {

std::string requestProblem(const talvik::Error& error) {
  const auto* failure = error.as<talvik::TalvikSDKError>();
  if (!failure) return error.description();
  using Case = talvik::TalvikSDKError::Case;
  switch (failure->errorCase()) {
    case Case::tokenMissing: return "the chat is not open (it has ended, or it never connected)";
    case Case::tokenInvalid: return "the chat backend no longer accepts this chat";
    case Case::noInternetConnection: return "there is no network connection";
    case Case::httpError: return "the chat backend answered with status " + std::to_string(failure->number());
    case Case::generic: return failure->text();
    // Cases without a sentence of their own end here with their what() text, so a case added to
    // the library still yields a message.
    default: return std::string("the request failed (") + failure->what() + ")";
  }
}

}  // namespace chatcli
