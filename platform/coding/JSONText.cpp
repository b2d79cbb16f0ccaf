#include "platform/coding/JSONText.hpp"

#include <algorithm>

namespace platform::coding {

namespace {

// The deepest nesting of arrays and objects; brackets inside strings do not count.
std::size_t nestingDepth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

nlohmann::json parseJSONText(std::string_view text) {
    // nlohmann copies, compares and writes values recursively: a document
    // nested deep enough would exhaust the call stack long after parsing.
    if (nestingDepth(text) > maximumNestingDepth) {
        throw CodingError(CodingError::Kind::dataCorrupted, "",
                          "invalid JSON: arrays and objects nested deeper than " +
                              std::to_string(maximumNestingDepth) + " levels");
    }
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        throw CodingError(CodingError::Kind::dataCorrupted, "", std::string("invalid JSON: ") + error.what());
    }
}

std::string writeJSONText(const nlohmann::json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& error) {
        throw CodingError(CodingError::Kind::invalidValue, "", std::string("cannot write JSON: ") + error.what());
    }
}

}  // namespace platform::coding
