/*
 * Checks MessageNameIndex against a vector of messages searched in full. A message's names are its
 * id and its persistent local id, and several messages may share a name. The vector owns the
 * messages and the index refers to them, so a message leaves the index before it leaves the vector
 * or changes its id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "ClientTestSupport.hpp"
#include "Talvik/client/MessageNameIndex.hpp"

using namespace talvik;
using namespace talvik::testing;

namespace {

using Held = std::vector<std::shared_ptr<ChatMessage>>;

// Returning true asks for the next holder. The set counts a message once, even if its id and local
// id are the same name.
std::set<const ChatMessage*> holdersIn(const MessageNameIndex& index, const std::string& name) {
  std::set<const ChatMessage*> holders;
  index.forEachHolder(name, [&](const ChatMessage& holder) {
    holders.insert(&holder);
    return true;
  });
  return holders;
}

std::set<const ChatMessage*> holdersIn(const Held& held, const std::string& name) {
  std::set<const ChatMessage*> holders;
  for (const auto& message : held) {
    if (message->id() == name || message->persistentLocalId == name) holders.insert(message.get());
  }
  return holders;
}

bool anyHolds(const Held& held, const std::string& id, const std::string& localId) {
  return std::any_of(held.begin(), held.end(),
                     [&](const auto& message) { return message->id() == id || message->persistentLocalId == localId; });
}

// Few names over many messages, so that slots collide, runs of them wrap
// around the table's end and each removal shifts later slots back.
TEST(MessageNameIndexTest, AnswersLikeAPlainRecordThroughAddsRemovesAndRenames) {
  std::mt19937 random(7);
  MessageNameIndex index;
  Held held;
  // Twenty-four names, n0 to n23, for up to 60 messages, so many messages share one.
  const auto someName = [&random] { return "n" + std::to_string(random() % 24); };
  for (int step = 0; step < 1200; ++step) {
    const auto choice = random() % 8;
    if (held.empty() || (choice < 4 && held.size() < 60)) {
      auto localId = random() % 2 ? std::optional(someName()) : std::nullopt;
      held.push_back(message(someName(), 0, false, localId));
      index.add(*held.back());
    } else if (choice < 7) {
      const auto at = held.begin() + static_cast<std::ptrdiff_t>(random() % held.size());
      index.remove(**at);
      held.erase(at);
    } else {
      auto& renamed = *held[random() % held.size()];
      // Taken out under the old id and put back under the new one; once setId has run, the message
      // no longer tells the name it was indexed by.
      index.remove(renamed);
      renamed.setId(someName());
      index.add(renamed);
    }
    // Steps 399, 799 and 1199 rebuild the index from nothing, so later edits also run on a cleared
    // and reserved table.
    if (step % 400 == 399) {
      index.clear();
      index.reserve(held.size());
      for (const auto& message : held) index.add(*message);
    }
    // Goes one past the names in use: n24 is never given, so it checks the answer for an unknown
    // name.
    for (int name = 0; name <= 24; ++name) {
      const auto probe = "n" + std::to_string(name);
      ASSERT_EQ(holdersIn(index, probe), holdersIn(held, probe)) << "step " << step << ", " << probe;
      // No message is ever called none, so the two checks test the id and the local id apart from
      // each other.
      ASSERT_EQ(index.holdsIdOrLocalId(probe, "none"), anyHolds(held, probe, "none")) << "step " << step;
      ASSERT_EQ(index.holdsIdOrLocalId("none", probe), anyHolds(held, "none", probe)) << "step " << step;
    }
  }
}

}  // namespace
