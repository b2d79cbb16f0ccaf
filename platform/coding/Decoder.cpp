/*
 * Steps through a JSON document, checks value types and raises CodingError. A step yields a new
 * view pointing into the same document; a missing member yields an absent view that remembers its
 * parent and key. The expect functions go through present(), so absence is reported before a type
 * mismatch. Failures end in fail(), which only then searches the document for the path, except in
 * at(), which builds its own because a missing element has no node to search for.
 */
#include "platform/coding/Decoder.hpp"

#include <vector>

namespace platform::coding {

namespace {

using Json = nlohmann::json;

void appendKey(std::string& path, std::string_view key) {
  if (!path.empty()) path += '.';
  path += key;
}

void appendIndex(std::string& path, std::size_t index) {
  path += '[';
  path += std::to_string(index);
  path += ']';
}

// Walks the document depth first, without recursion, until it meets the value
// at `target`; the frames on the stack then spell the path.
std::string pathTo(const Json& root, const Json* target) {
  if (target == &root) return {};
  struct Frame {
    const Json* node;
    Json::const_iterator position;
    std::size_t index;
  };
  std::vector<Frame> stack;
  if (root.is_structured()) stack.push_back({&root, root.cbegin(), 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.position == frame.node->cend()) {
      stack.pop_back();
      if (!stack.empty()) {
        ++stack.back().position;
        ++stack.back().index;
      }
      continue;
    }
    const Json* child = &*frame.position;
    // Compared by address, so an equal value elsewhere does not match. For messages[3].sender the
    // frames stand at key messages, index 3 and key sender, and are read outermost first.
    if (child == target) {
      std::string path;
      for (const Frame& step : stack) {
        if (step.node->is_object()) {
          appendKey(path, step.position.key());
        } else {
          appendIndex(path, step.index);
        }
      }
      return path;
    }
    if (child->is_structured() && !child->empty()) {
      // The push may reallocate the stack and invalidate `frame`, so nothing may use it
      // afterwards. The parent's position stays on this child until the child's frame is popped,
      // which keeps the path readable from the stack.
      stack.push_back({child, child->cbegin(), 0});
    } else {
      ++frame.position;
      ++frame.index;
    }
  }
  return {};
}

}  // namespace

Decoder Decoder::operator[](std::string_view key) const {
  const Json& node = expectObject();
  auto it = node.find(key);
  if (it == node.end()) return absentMember(node, key);
  return child(*it);
}

Decoder Decoder::at(std::size_t index) const {
  const Json& node = expectArray();
  if (index >= node.size()) {
    std::string path = this->path();
    appendIndex(path, index);
    throw CodingError(CodingError::Kind::keyNotFound, std::move(path), "missing required element");
  }
  return child(node[index]);
}

bool Decoder::contains(std::string_view key) const noexcept {
  // A member holding null still counts as contained.
  return node_ != nullptr && node_->is_object() && node_->find(key) != node_->end();
}

std::size_t Decoder::size() const noexcept { return node_ != nullptr && node_->is_structured() ? node_->size() : 0; }

std::string Decoder::path() const {
  if (node_ != nullptr) return pathTo(*root_, node_);
  // An absent view has no node of its own, so its path is the parent's plus the missing key.
  std::string path = pathTo(*root_, parent_);
  appendKey(path, missingKey_);
  return path;
}

void Decoder::fail(CodingError::Kind kind, std::string reason) const {
  throw CodingError(kind, path(), std::move(reason));
}

void Decoder::failTypeMismatch(std::string_view expected) const {
  const Json& node = present();
  // present() has already thrown for an absent value, so only null and wrong types reach this
  // choice.
  const auto kind = node.is_null() ? CodingError::Kind::valueNotFound : CodingError::Kind::typeMismatch;
  std::string reason = "expected ";
  reason += expected;
  reason += ", found ";
  reason += node.type_name();
  fail(kind, std::move(reason));
}

const Json& Decoder::present() const {
  if (node_ == nullptr) fail(CodingError::Kind::keyNotFound, "missing required key");
  return *node_;
}

const Json& Decoder::expectArray() const {
  const Json& node = present();
  if (!node.is_array()) failTypeMismatch("array");
  return node;
}

const Json& Decoder::expectObject() const {
  const Json& node = present();
  if (!node.is_object()) failTypeMismatch("object");
  return node;
}

const std::string& Decoder::expectString() const {
  const Json& node = present();
  if (!node.is_string()) failTypeMismatch("string");
  // Refers to the document's own string, not a copy; a consuming decode<std::string>() moves the
  // text out through it.
  return *node.get_ptr<const Json::string_t*>();
}

void Decoder::release(Json& value) noexcept {
  if (value.is_object()) {
    value.get_ref<Json::object_t&>().clear();
  } else if (value.is_array()) {
    value.get_ref<Json::array_t&>().clear();
  }
  value = nullptr;
}

void Decoder::failNotInteger() const { fail(CodingError::Kind::dataCorrupted, "not an integer"); }

void Decoder::failOutOfRange(std::string_view typeName) const {
  fail(CodingError::Kind::dataCorrupted, "out of range for " + std::string(typeName));
}

void Decoder::failIntegerOutOfRange(bool isSigned, int bits) const {
  // For a 32-bit signed type decodeInteger passes 31 digits plus the sign bit, giving "out of
  // range for int32".
  failOutOfRange((isSigned ? "int" : "uint") + std::to_string(bits));
}

void Decoder::failUnknownRawValue(std::string_view text) const {
  fail(CodingError::Kind::dataCorrupted, "unknown raw value \"" + std::string(text) + "\"");
}

}  // namespace platform::coding
