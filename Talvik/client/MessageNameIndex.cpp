/*
 * Keeps an open-addressed hash table with linear probing, from the hash of a name to the message
 * carrying it. Adding and removing derive their hashes from the message's current names, so a
 * message must be removed under the names it was added with. A search walks from the home slot to
 * the first empty one; a quarter of the slots stays empty to end it, and erasing closes the gap it
 * leaves.
 */
#include "Talvik/client/MessageNameIndex.hpp"

#include <functional>
#include <string>

namespace talvik {

namespace {

// A power of two, as home() and next() mask with the length less one; doubling keeps it so.
constexpr std::size_t smallestCapacity = 16;

// Slots used at most, in quarters of the capacity: linear probing stays
// short below this.
constexpr std::size_t fullQuarters = 3;

}  // namespace

std::uint64_t MessageNameIndex::hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

void MessageNameIndex::add(const ChatMessage& message) {
  const auto id = message.id();
  insert(hashOf(id), message);
  if (message.persistentLocalId != id) insert(hashOf(message.persistentLocalId), message);
}

void MessageNameIndex::remove(const ChatMessage& message) {
  const auto id = message.id();
  erase(hashOf(id), message);
  if (message.persistentLocalId != id) erase(hashOf(message.persistentLocalId), message);
}

void MessageNameIndex::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  used_ = 0;
}

void MessageNameIndex::reserve(std::size_t count) {
  std::size_t capacity = slots_.empty() ? smallestCapacity : slots_.size();
  while (count * 4 > capacity * fullQuarters) capacity *= 2;
  // Twelve names fit 16 slots; a thirteenth makes 52 against 48, so the capacity doubles to 32.
  if (capacity != slots_.size()) growTo(capacity);
}

bool MessageNameIndex::holdsIdOrLocalId(std::string_view id, std::string_view localId) const {
  if (slots_.empty()) return false;
  // A message carrying either name has a slot under that name's hash.
  return holdsUnder(hashOf(id), id, localId) || (localId != id && holdsUnder(hashOf(localId), id, localId));
}

bool MessageNameIndex::holdsUnder(std::uint64_t hash, std::string_view id, std::string_view localId) const {
  for (auto slot = home(hash); slots_[slot].message; slot = next(slot)) {
    if (slots_[slot].hash != hash) continue;
    const auto& message = *slots_[slot].message;
    if (message.persistentLocalId == localId || message.id() == id) return true;
  }
  return false;
}

void MessageNameIndex::insert(std::uint64_t hash, const ChatMessage& message) {
  // Comes before home(), whose answer changes with the capacity.
  reserve(used_ + 1);
  auto slot = home(hash);
  while (slots_[slot].message) slot = next(slot);
  slots_[slot] = {hash, &message};
  ++used_;
}

void MessageNameIndex::erase(std::uint64_t hash, const ChatMessage& message) {
  if (slots_.empty()) return;
  auto hole = home(hash);
  for (; slots_[hole].message; hole = next(hole)) {
    // Several messages may share a name, so the address decides which slot goes.
    if (slots_[hole].hash == hash && slots_[hole].message == &message) break;
  }
  if (!slots_[hole].message) return;
  --used_;
  // Moves back each later slot of the run that may sit in the hole, so that
  // no search stops early at it.
  for (auto slot = next(hole); slots_[slot].message; slot = next(slot)) {
    const auto wanted = home(slots_[slot].hash);
    // A slot may move only if its home does not lie after the hole on the way to it. With the hole
    // at 3 and the slot at 5, home 3 moves and home 4 stays. The second case is a run wrapped past
    // the end: of 16 slots, with the hole at 14 and the slot at 1, home 14 moves and home 0 stays.
    const bool mayFillTheHole = hole <= slot ? (wanted <= hole || wanted > slot) : (wanted <= hole && wanted > slot);
    if (!mayFillTheHole) continue;
    slots_[hole] = slots_[slot];
    hole = slot;
  }
  slots_[hole] = {};
}

void MessageNameIndex::growTo(std::size_t capacity) {
  auto old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  for (const auto& slot : old) {
    if (!slot.message) continue;
    auto place = home(slot.hash);
    while (slots_[place].message) place = next(place);
    slots_[place] = slot;
  }
}

}  // namespace talvik
