/*
 * Implements copying, sharing, release and comparison of raw objects. Copies point at the same
 * array or dictionary, and the mutable accessors clone it first when another owner exists.
 * Assignment and destruction go through releaseIteratively(), which empties containers through a
 * worklist; comparison walks its pairs the same way, so nesting depth costs heap memory instead of
 * call stack.
 */
#include "json/Object.hpp"

#include <utility>

namespace json {

Object& Object::operator=(const Object& other) {
  if (this != &other) {
    // Copied before the release, because other may be an element inside this very object and would
    // be destroyed with it.
    Object copy(other);
    releaseIteratively();
    storage_ = std::move(copy.storage_);
    copy.storage_ = Null{};
  }
  return *this;
}

Object& Object::operator=(Object&& other) noexcept {
  if (this != &other) {
    // Taken out before the release, as in copy assignment; exchange also leaves other as a proper
    // null marker.
    Storage incoming = std::exchange(other.storage_, Null{});
    releaseIteratively();
    storage_ = std::move(incoming);
  }
  return *this;
}

Object::~Object() { releaseIteratively(); }

const Object::Array* Object::array() const {
  const auto* shared = std::get_if<SharedArray>(&storage_);
  return shared ? shared->get() : nullptr;
}

const Object::Dictionary* Object::dictionary() const {
  const auto* shared = std::get_if<SharedDictionary>(&storage_);
  return shared ? shared->get() : nullptr;
}

Object::Array& Object::mutableArray() {
  auto& shared = std::get<SharedArray>(storage_);
  if (shared.use_count() > 1) {
    // The clone is one level deep: its elements still share their own containers. Fetch the
    // reference again after copying the object, since writing through an old one would change the
    // copy too.
    shared = std::make_shared<Array>(*shared);
  }
  return *shared;
}

Object::Dictionary& Object::mutableDictionary() {
  auto& shared = std::get<SharedDictionary>(storage_);
  if (shared.use_count() > 1) {
    shared = std::make_shared<Dictionary>(*shared);
  }
  return *shared;
}

void Object::moveChildrenOfUniqueContainer(std::vector<Object>& into) {
  // With other owners left the children must stay where they are; dropping this object merely
  // lowers the count.
  if (auto* array = std::get_if<SharedArray>(&storage_); array && array->use_count() == 1) {
    for (Object& element : **array) {
      into.push_back(std::move(element));
    }
    (*array)->clear();
  } else if (auto* dictionary = std::get_if<SharedDictionary>(&storage_); dictionary && dictionary->use_count() == 1) {
    for (auto& entry : **dictionary) {
      into.push_back(std::move(entry.second));
    }
    (*dictionary)->clear();
  }
}

void Object::releaseIteratively() {
  std::vector<Object> pending;
  moveChildrenOfUniqueContainer(pending);
  while (!pending.empty()) {
    // Moved out before its children are appended, as push_back may reallocate pending. When next
    // is destroyed its container is already empty or still shared, so that destructor goes no
    // deeper.
    Object next = std::move(pending.back());
    pending.pop_back();
    next.moveChildrenOfUniqueContainer(pending);
  }
  storage_ = Null{};
}

bool operator==(const Object& a, const Object& b) {
  std::vector<std::pair<const Object*, const Object*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [left, right] = pending.back();
    pending.pop_back();
    // Null and Absent already differ here, while true and 1 are both Number and go on to compare
    // equal.
    if (left->storage_.index() != right->storage_.index()) {
      return false;
    }
    if (const Object::Array* leftArray = left->array()) {
      const Object::Array* rightArray = right->array();
      // Two copies sharing one container are equal without a walk; NaN equals itself in Number, so
      // the shortcut agrees with a full comparison.
      if (leftArray == rightArray) {
        continue;
      }
      if (leftArray->size() != rightArray->size()) {
        return false;
      }
      for (std::size_t i = 0; i < leftArray->size(); ++i) {
        pending.emplace_back(&(*leftArray)[i], &(*rightArray)[i]);
      }
    } else if (const Object::Dictionary* leftDictionary = left->dictionary()) {
      const Object::Dictionary* rightDictionary = right->dictionary();
      if (leftDictionary == rightDictionary) {
        continue;
      }
      if (leftDictionary->size() != rightDictionary->size()) {
        return false;
      }
      // Both are ordered by key, so equal dictionaries line up entry by entry.
      for (auto l = leftDictionary->begin(), r = rightDictionary->begin(); l != leftDictionary->end(); ++l, ++r) {
        if (l->first != r->first) {
          return false;
        }
        pending.emplace_back(&l->second, &r->second);
      }
    } else if (left->storage_ != right->storage_) {
      return false;
    }
  }
  return true;
}

}  // namespace json
