/*
 * Wraps the exception being handled and finds a readable text for a stored error.
 */
#include "Talvik/core/Error.hpp"

#include "platform/net/http/NetworkError.hpp"

namespace talvik {

Error::Error(std::exception_ptr exception) : exception_(std::move(exception)) {}

// Call only inside a catch block: a bare throw with nothing in flight ends the process. An Error
// is returned as it is, not wrapped twice.
Error Error::current() {
  try {
    throw;
  } catch (const Error& error) {
    return error;
  } catch (...) {
    return Error(std::current_exception());
  }
}

std::string Error::description() const {
  if (auto* error = as<std::exception>()) return error->what();
  // Transport failures are plain values, not exceptions.
  if (auto* error = as<platform::net::NetworkError>()) return error->description();
  return "unknown error";
}

}  // namespace talvik
