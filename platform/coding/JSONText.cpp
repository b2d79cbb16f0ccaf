#include "platform/coding/JSONText.hpp"

#include <string>
#include <utility>
#include <vector>

namespace platform::coding {

namespace {

using Json = nlohmann::json;

// Builds the document as nlohmann's own parser does, and refuses nesting
// deeper than the limit on the way in: nlohmann copies, compares and writes
// values recursively, so a document nested deep enough would exhaust the call
// stack long after parsing.
class DocumentBuilder {
public:
  explicit DocumentBuilder(Json& root) : root_(root) {}

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(Json::number_integer_t value) { return place(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return place(value); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return place(value); }
  bool string(Json::string_t& value) { return place(value); }
  bool binary(Json::binary_t& value) { return place(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool key(Json::string_t& key) {
    member_ = &open_.back()->get_ref<Json::object_t&>()[key];
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_array() { return close(); }

  template <class Error>
  bool parse_error(std::size_t, const std::string&, const Error& error) {
    throw error;
  }

private:
  // The new value's place: the root, the end of the open array, or the member
  // of the open object named by the last key.
  template <class Value>
  Json* emplace(Value&& value) {
    if (open_.empty()) {
      root_ = Json(std::forward<Value>(value));
      return &root_;
    }
    if (open_.back()->is_array()) {
      auto& array = open_.back()->get_ref<Json::array_t&>();
      array.emplace_back(std::forward<Value>(value));
      return &array.back();
    }
    *member_ = Json(std::forward<Value>(value));
    return member_;
  }
  template <class Value>
  bool place(Value&& value) {
    emplace(std::forward<Value>(value));
    return true;
  }
  bool open(Json::value_t type) {
    if (open_.size() == maximumNestingDepth) {
      throw CodingError(
          CodingError::Kind::dataCorrupted, "",
          "invalid JSON: arrays and objects nested deeper than " + std::to_string(maximumNestingDepth) + " levels");
    }
    open_.push_back(emplace(type));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;  // the arrays and objects not yet closed, innermost last
  Json* member_ = nullptr;
};

}  // namespace

nlohmann::json parseJSONText(std::string_view text) {
  Json document;
  DocumentBuilder builder(document);
  try {
    Json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const nlohmann::json::exception& error) {
    throw CodingError(CodingError::Kind::dataCorrupted, "", std::string("invalid JSON: ") + error.what());
  }
  return document;
}

std::string writeJSONText(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& error) {
    throw CodingError(CodingError::Kind::invalidValue, "", std::string("cannot write JSON: ") + error.what());
  }
}

}  // namespace platform::coding
