/*
 * Checks MessageList against a plain vector that goes through the same edits. Seeded random
 * inserts, erases and replacements are made on both, and after each one the sizes and the change
 * reported by difference() are compared with a direct scan. Entries are compared as pointers, so
 * two messages with equal content are still different entries. The seeds are fixed, so a failure
 * comes back at the same step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ClientTestSupport.hpp"

using namespace talvik;
using namespace talvik::testing;

namespace {

using Plain = std::vector<std::shared_ptr<ChatMessage>>;

Plain contents(const MessageList& list) { return Plain(list.begin(), list.end()); }

// How many leading and trailing entries two plain lists share, counting no entry twice.
std::pair<std::size_t, std::size_t> sharedEnds(const Plain& before, const Plain& after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  // Counted second and bounded by what the prefix left over: {a, a} against {a, a, a} gives prefix
  // 2 and suffix 0, where an unbounded count would use the same entries twice.
  std::size_t suffix = 0;
  while (prefix + suffix < shorter && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  return {prefix, suffix};
}

// Long random edits against a plain vector: positions, iteration both ways,
// runs that split and empty, copies that keep their contents, and the change
// between consecutive versions.
TEST(MessageListTest, EditsMatchAPlainListAndEachVersionKnowsWhatChanged) {
  std::mt19937 random(7);
  MessageList list;
  Plain model;
  for (int step = 0; step < 3'000; ++step) {
    const MessageList before = list;
    const Plain beforeModel = model;
    const auto message = talvik::testing::message("m" + std::to_string(step), step);
    // Any place from the front up to and including the end, which is valid for an insert; the
    // other cases fold it into the existing entries.
    const auto position = model.empty() ? 0 : random() % (model.size() + 1);
    // Below 40 entries the step is an insert, so erase and replace never meet an empty list. After
    // that two of the four cases add and one removes, so the list tends to keep growing.
    switch (model.size() < 40 ? 0 : random() % 4) {
      case 0:
        list.insert(position, message);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(position), message);
        break;
      case 1:
        list.push_back(message);
        model.push_back(message);
        break;
      case 2:
        // The model is still unchanged when both positions are worked out, so the two erases hit
        // the same entry. The end position folds to 0.
        list.erase(position % model.size());
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(position % model.size()));
        break;
      default: list.replace(position % model.size(), message); model[position % model.size()] = message;
    }
    ASSERT_EQ(list.size(), model.size()) << step;
    ASSERT_EQ(contents(before), beforeModel) << "a copy changed with the original, step " << step;
    auto change = MessageList::difference(before, list);
    auto expected = sharedEnds(beforeModel, model);
    ASSERT_EQ(std::make_pair(change.prefix, change.suffix), expected) << step;
    // Each step brings in a new message or takes one out, so the change can never be empty.
    EXPECT_FALSE(change.isEmpty(before, list));
  }
  EXPECT_EQ(contents(list), model);
  for (std::size_t index = 0; index < model.size(); index += 37) EXPECT_EQ(list[index], model[index]);
  EXPECT_EQ(Plain(list.rbegin(), list.rend()), Plain(model.rbegin(), model.rend()));
  EXPECT_EQ(list.end() - list.begin(), static_cast<std::ptrdiff_t>(model.size()));
  while (!list.empty()) list.erase(0);
  EXPECT_EQ(list.begin(), list.end());
}

// A conversation long enough to span many chunks: edits anywhere, runs and
// chunks that split, copies that keep their contents, and the lookups by
// creation date against a plain scan, with dates out of order here and there.
TEST(MessageListTest, ALongListEditsLikeAPlainListAndFindsMessagesByDate) {
  std::mt19937 random(11);
  MessageList list;
  Plain model;
  for (int step = 0; step < 20'000; ++step) {
    model.push_back(message("m" + std::to_string(step), step));
    list.push_back(model.back());
  }
  for (int step = 0; step < 600; ++step) {
    const MessageList before = list;
    const Plain beforeModel = model;
    // Here the position is always an existing entry, as all three edits need or allow.
    const auto position = random() % model.size();
    // Mostly near the date of its place, sometimes far later or earlier.
    const int second = static_cast<int>(position) + (step % 7 == 0 ? 30'000 : step % 11 == 0 ? -30'000 : 0);
    const auto added = message("e" + std::to_string(step), second);
    switch (random() % 3) {
      case 0:
        list.insert(position, added);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(position), added);
        break;
      case 1:
        list.erase(position);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
        break;
      default: list.replace(position, added); model[position] = added;
    }
    ASSERT_EQ(list.size(), model.size()) << step;
    auto change = MessageList::difference(before, list);
    ASSERT_EQ(std::make_pair(change.prefix, change.suffix), sharedEnds(beforeModel, model)) << step;
    // Comparing the whole contents walks some 20,000 entries, so the copy is checked at every
    // hundredth step.
    if (step % 100 == 0) {
      ASSERT_EQ(contents(before), beforeModel) << "a copy changed with the original, step " << step;
    }
  }
  ASSERT_EQ(contents(list), model);
  EXPECT_EQ(Plain(list.rbegin(), list.rend()), Plain(model.rbegin(), model.rend()));

  for (std::size_t index = 0; index < model.size(); index += 97) {
    SCOPED_TRACE(index);
    EXPECT_EQ(list[index], model[index]);
    EXPECT_EQ(list.indexOf(*model[index]), index);
    const auto date = model[index]->createdAsDate;
    // The expected answer comes from a scan from the front, because dates out of order can put it
    // before index: a message stamped far too late near the front is already not before the dates
    // that follow it. A plain binary search over the dates could miss it.
    const auto firstNotBefore =
        std::find_if(model.begin(), model.end(), [date](const auto& held) { return held->createdAsDate >= date; });
    EXPECT_EQ(list.firstNotBefore(date), static_cast<std::size_t>(firstNotBefore - model.begin()));
  }
  // A year after the first message is later than any date in the list, so the answer is the size,
  // meaning none.
  EXPECT_EQ(list.firstNotBefore(model.front()->createdAsDate + std::chrono::hours(24 * 365)), model.size());
  EXPECT_EQ(list.indexOf(*message("m5", 5)), std::nullopt);  // an equal message, not the one held
  EXPECT_EQ(MessageList{}.indexOf(*model.front()), std::nullopt);
}

// Copies and lists built apart are equal when they hold the same objects in the same order. A new
// message with the same id and date, a swapped order or a shorter list makes them unequal.
TEST(MessageListTest, EqualityIsTheSameMessagesInTheSameOrder) {
  auto a = message("a", 1);
  auto b = message("b", 2);
  MessageList list{a, b};
  MessageList copy = list;
  EXPECT_EQ(list, copy);
  EXPECT_TRUE(MessageList::difference(list, copy).isEmpty(list, copy));
  EXPECT_EQ(list, (MessageList{a, b}));  // built apart, same objects
  EXPECT_NE(list, (MessageList{a, message("b", 2)}));
  EXPECT_NE(list, (MessageList{b, a}));
  EXPECT_NE(list, MessageList{a});
  EXPECT_EQ(MessageList{}, MessageList(Plain{}));
  // The list has two entries, so 2 is the first index out of range.
  EXPECT_THROW((void)list.at(2), std::out_of_range);
}

}  // namespace
