/*
 * Writes a request body with a single "source" entry, whose one possible value goes out as
 * "end-user".
 */
#pragma once

#include "platform/coding/Coding.hpp"
#include "platform/coding/NamedCases.hpp"

namespace talvik {

// Body of "handover_cancel".
struct EndHandoverRequest {
  enum class Source { endUser };

  Source source = Source::endUser;

  void encode(platform::coding::Encoder& encoder) const;
  friend bool operator==(const EndHandoverRequest&, const EndHandoverRequest&) = default;
};

}  // namespace talvik

// The part after the equals sign overrides the spelling, since the case name has no hyphen. It
// must precede the body of encode.
template <>
struct platform::coding::RawValues<talvik::EndHandoverRequest::Source>
    : NamedCases<talvik::EndHandoverRequest::Source, "endUser=end-user", WireSpelling::asNamed> {};

// After the raw values, which the encoder needs.
inline void talvik::EndHandoverRequest::encode(platform::coding::Encoder& encoder) const {
  encoder.set("source", source);
}
