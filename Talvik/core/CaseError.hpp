#pragma once

#include <cstddef>
#include <exception>
#include <iterator>

namespace talvik {

// An error that is one case of an enumeration: it prints as that case's name
// and equals another error of its type with the same case. `Self` lists the
// names in case order as `caseNames`; a value outside the list prints as its
// `fallbackCase`.
template <class Self, class CaseType>
struct CaseError : std::exception {
  using Case = CaseType;

  Case errorCase;

  explicit CaseError(Case c) : errorCase(c) {}

  const char* what() const noexcept override {
    const auto index = static_cast<std::size_t>(errorCase);
    const auto& names = Self::caseNames;
    return index < std::size(names) ? names[index] : names[static_cast<std::size_t>(Self::fallbackCase)];
  }
  friend bool operator==(const Self& a, const Self& b) { return a.errorCase == b.errorCase; }
};

}  // namespace talvik
