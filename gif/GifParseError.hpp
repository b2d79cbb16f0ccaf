#pragma once

#include <optional>
#include <string>

namespace gif {

// Why the frame metadata of a GIF could not be read.
enum class GifParseError { invalidFilename, noImages, noProperties, noGifDictionary, noTimingInfo };

std::string localizedDescription(GifParseError error);
// A parse error carries no failure reason, recovery suggestion or help anchor.
inline std::optional<std::string> failureReason(GifParseError) { return std::nullopt; }
inline std::optional<std::string> recoverySuggestion(GifParseError) { return std::nullopt; }
inline std::optional<std::string> helpAnchor(GifParseError) { return std::nullopt; }

}  // namespace gif
