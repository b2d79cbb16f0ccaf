#include "platform/coding/JSONText.hpp"

namespace platform::coding {

nlohmann::json parseJSONText(std::string_view text) {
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
