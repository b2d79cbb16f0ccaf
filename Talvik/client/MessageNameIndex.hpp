#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Talvik/model/conversation/ChatMessage.hpp"

namespace talvik {

// The held messages by their names (ids and local ids): a slot is a name's
// hash and the message carrying it, kept in one open-addressed array. A name
// nobody holds is answered from a cache line or two, whatever the list's
// length, and the index keeps no copy of a name: a candidate is confirmed by
// reading the message itself. A message whose local id equals its id takes
// one slot.
// Not thread-safe. Every indexed message must stay alive until removed.
class MessageNameIndex {
public:
  void add(const ChatMessage& message);
  // Removes the slots `add` made for the message's names as they are now.
  void remove(const ChatMessage& message);
  void clear();
  // Room for `count` names without growing.
  void reserve(std::size_t count);

  // A message held has this id, or this local id.
  bool holdsIdOrLocalId(std::string_view id, std::string_view localId) const;
  // Calls `visit` with each message whose id or local id is `name`, until it
  // answers false. A message whose two names hash alike may come twice.
  template <class Visit>
  void forEachHolder(std::string_view name, Visit visit) const;

private:
  struct Slot {
    std::uint64_t hash = 0;
    const ChatMessage* message = nullptr;  // null: empty
  };

  static std::uint64_t hashOf(std::string_view name);
  std::size_t home(std::uint64_t hash) const { return static_cast<std::size_t>(hash) & (slots_.size() - 1); }
  std::size_t next(std::size_t slot) const { return (slot + 1) & (slots_.size() - 1); }
  void insert(std::uint64_t hash, const ChatMessage& message);
  void erase(std::uint64_t hash, const ChatMessage& message);
  void growTo(std::size_t capacity);
  bool holdsUnder(std::uint64_t hash, std::string_view id, std::string_view localId) const;

  std::vector<Slot> slots_;  // a power of two long, or empty
  std::size_t used_ = 0;
};

template <class Visit>
void MessageNameIndex::forEachHolder(std::string_view name, Visit visit) const {
  if (slots_.empty()) return;
  const auto hash = hashOf(name);
  for (auto slot = home(hash); slots_[slot].message; slot = next(slot)) {
    const auto& candidate = slots_[slot];
    if (candidate.hash != hash) continue;
    const auto& message = *candidate.message;
    if (message.persistentLocalId != name && message.id() != name) continue;
    if (!visit(message)) return;
  }
}

}  // namespace talvik
