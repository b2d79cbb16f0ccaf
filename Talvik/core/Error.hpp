#pragma once

#include <exception>
#include <string>
#include <type_traits>

namespace talvik {

// Any error value, as a promise rejection carries it: the library's own errors,
// transport and decoding errors travel unchanged and can be asked for by type.
class Error {
public:
  template <class E>
  requires(!std::is_same_v<std::decay_t<E>, Error> && !std::is_same_v<std::decay_t<E>, std::exception_ptr>)
      Error(E error)
      : exception_(std::make_exception_ptr(std::move(error))) {}  // NOLINT: implicit on purpose

  explicit Error(std::exception_ptr exception);
  // The exception being handled, as an error value.
  static Error current();

  // The stored error when it is an E (or derived from E), else nullptr.
  template <class E>
  const E* as() const noexcept {
    try {
      std::rethrow_exception(exception_);
    } catch (const E& error) {
      return &error;
    } catch (...) {
    }
    return nullptr;
  }
  template <class E>
  bool is() const noexcept {
    return as<E>() != nullptr;
  }

  // The error's own text (what() of standard exceptions, the description of
  // transport errors), else "unknown error".
  std::string description() const;
  [[noreturn]] void raise() const { std::rethrow_exception(exception_); }
  const std::exception_ptr& exceptionPointer() const noexcept { return exception_; }

private:
  std::exception_ptr exception_;
};

}  // namespace talvik
