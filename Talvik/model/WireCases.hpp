#pragma once

#include "platform/coding/NamedCases.hpp"

namespace talvik {

// The raw values of a model enumeration, with what decoding does with a wire
// text that no case matches.
template <class E, platform::coding::CaseList cases, platform::coding::WireSpelling spelling,
          platform::coding::UnknownRawValue whenUnknown>
struct WireCases : platform::coding::NamedCases<E, cases, spelling> {
  static constexpr platform::coding::UnknownRawValue onUnknown = whenUnknown;
};

// An unmatched text reads as the enumeration's `unknown` case.
template <class E, platform::coding::CaseList cases, platform::coding::WireSpelling spelling>
struct WireCases<E, cases, spelling, platform::coding::UnknownRawValue::unknownCase>
    : platform::coding::NamedCases<E, cases, spelling> {
  static constexpr platform::coding::UnknownRawValue onUnknown = platform::coding::UnknownRawValue::unknownCase;
  static constexpr E unknownCase = E::unknown;
};

}  // namespace talvik
