#pragma once

#include "Talvik/core/CaseError.hpp"

namespace talvik {

enum class PromiseErrorCase { timedOut, validationFailure, promiseFailed };

// The promise's own failure; only promiseFailed is raised by the library.
struct PromiseError : CaseError<PromiseError, PromiseErrorCase> {
  static constexpr const char* caseNames[] = {"timedOut", "validationFailure", "promiseFailed"};
  static constexpr Case fallbackCase = Case::promiseFailed;

  using CaseError::CaseError;
  static PromiseError promiseFailed() { return PromiseError(Case::promiseFailed); }
};

}  // namespace talvik
