#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/graphics/Image.hpp"

namespace talvik {

// A file chosen for a form: its whole content and its name.
struct FormFileData {
  std::vector<std::uint8_t> data;
  std::string filename;
  friend bool operator==(const FormFileData&, const FormFileData&) = default;
};

// One answer of a form field: typed or chosen text, a photo, several texts,
// or a file.
class FormFieldValue {
public:
  enum class Kind { text, image, multipleText, fileData };

  static FormFieldValue text(std::string text) { return FormFieldValue(Value(std::move(text))); }
  static FormFieldValue image(std::shared_ptr<ui::Image> image) { return FormFieldValue(Value(std::move(image))); }
  static FormFieldValue multipleText(std::vector<std::string> texts) { return FormFieldValue(Value(std::move(texts))); }
  static FormFieldValue fileData(std::vector<std::uint8_t> data, std::string filename) {
    return FormFieldValue(Value(FormFileData{std::move(data), std::move(filename)}));
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  // The payload of the matching kind, else null.
  const std::string* asText() const { return std::get_if<std::string>(&value_); }
  const std::shared_ptr<ui::Image>* asImage() const { return std::get_if<std::shared_ptr<ui::Image>>(&value_); }
  const std::vector<std::string>* asMultipleText() const { return std::get_if<std::vector<std::string>>(&value_); }
  const FormFileData* asFileData() const { return std::get_if<FormFileData>(&value_); }

  friend bool operator==(const FormFieldValue&, const FormFieldValue&) = default;

private:
  using Value = std::variant<std::string, std::shared_ptr<ui::Image>, std::vector<std::string>, FormFileData>;
  explicit FormFieldValue(Value value) : value_(std::move(value)) {}
  Value value_;
};

}  // namespace talvik
