#pragma once

// A record's header names the coders in its decode and encode declarations;
// only its source file needs their definitions.
namespace platform::coding {
class Decoder;
class Encoder;
}  // namespace platform::coding
