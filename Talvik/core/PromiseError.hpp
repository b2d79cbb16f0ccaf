#pragma once

#include <exception>

namespace talvik {

// The promise's own failure; only promiseFailed is raised by the library.
struct PromiseError : std::exception {
  enum class Case { timedOut, validationFailure, promiseFailed };

  Case errorCase;

  explicit PromiseError(Case c) : errorCase(c) {}
  static PromiseError promiseFailed() { return PromiseError(Case::promiseFailed); }

  const char* what() const noexcept override {
    switch (errorCase) {
      case Case::timedOut: return "timedOut";
      case Case::validationFailure: return "validationFailure";
      case Case::promiseFailed: return "promiseFailed";
    }
    return "promiseFailed";
  }
  friend bool operator==(const PromiseError& a, const PromiseError& b) { return a.errorCase == b.errorCase; }
};

}  // namespace talvik
