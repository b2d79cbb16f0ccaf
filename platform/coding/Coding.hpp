#pragma once

// The strict JSON coding kit: everything a wire record needs to decode,
// encode and describe itself.
#include "platform/coding/CodingError.hpp"
#include "platform/coding/Decoder.hpp"
#include "platform/coding/Description.hpp"
#include "platform/coding/Encoder.hpp"
#include "platform/coding/JSONText.hpp"
#include "platform/coding/OpenRawValue.hpp"
#include "platform/coding/RawValues.hpp"
