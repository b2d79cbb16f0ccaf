#pragma once

#include "platform/coding/Coding.hpp"

#include <array>

namespace talvik {

// Body of "handover_cancel".
struct EndHandoverRequest {
  enum class Source { endUser };

  Source source = Source::endUser;

  void encode(platform::coding::Encoder& encoder) const;
  friend bool operator==(const EndHandoverRequest&, const EndHandoverRequest&) = default;
};

}  // namespace talvik

template <>
struct platform::coding::RawValues<talvik::EndHandoverRequest::Source> {
  static constexpr std::array table{
      RawValue<talvik::EndHandoverRequest::Source>{talvik::EndHandoverRequest::Source::endUser, "end-user", "endUser"},
  };
};

// After the raw values, which the encoder needs.
inline void talvik::EndHandoverRequest::encode(platform::coding::Encoder& encoder) const {
  encoder.set("source", source);
}
