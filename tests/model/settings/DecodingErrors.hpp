#pragma once

#include "platform/coding/CodingError.hpp"
#include "platform/coding/Decoder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>

namespace settings_test {

using platform::coding::CodingError;

inline std::string kindName(CodingError::Kind kind) {
  switch (kind) {
    case CodingError::Kind::keyNotFound: return "keyNotFound";
    case CodingError::Kind::valueNotFound: return "valueNotFound";
    case CodingError::Kind::typeMismatch: return "typeMismatch";
    case CodingError::Kind::dataCorrupted: return "dataCorrupted";
    case CodingError::Kind::invalidValue: return "invalidValue";
  }
  return "?";
}

// Decodes `document` as T and returns the error; fails the test when decoding succeeds.
template <class T>
std::optional<CodingError> decodingError(const nlohmann::json& document) {
  try {
    (void)platform::coding::Decoder(document).decode<T>();
  } catch (const CodingError& error) {
    return error;
  }
  return std::nullopt;
}

// One broken document: a change to a valid one, and where and how decoding must fail.
struct BrokenCase {
  std::string name;
  std::string pointer;                  // JSON pointer of the changed member
  std::optional<nlohmann::json> value;  // absent: remove the member
  std::string path;                     // the coding path the error names
  CodingError::Kind kind;

  friend std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.name; }
};

inline nlohmann::json broken(nlohmann::json document, const BrokenCase& change) {
  const nlohmann::json::json_pointer pointer(change.pointer);
  if (change.value) {
    document[pointer] = *change.value;
  } else {
    document[pointer.parent_pointer()].erase(pointer.back());
  }
  return document;
}

template <class T>
void expectFailure(const nlohmann::json& valid, const BrokenCase& change) {
  const auto error = decodingError<T>(broken(valid, change));
  ASSERT_TRUE(error.has_value()) << "decoded although " << change.name;
  EXPECT_EQ(error->path(), change.path) << error->what();
  EXPECT_EQ(kindName(error->kind()), kindName(change.kind)) << error->what();
}

}  // namespace settings_test
