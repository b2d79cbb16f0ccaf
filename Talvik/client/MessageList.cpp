#include "Talvik/client/MessageList.hpp"

#include <algorithm>
#include <stdexcept>

namespace talvik {

namespace {

// Long enough that the spine stays short, short enough that copying the run a
// change touches costs little. A run that grows past twice this splits.
constexpr std::size_t runLength = 64;

}  // namespace

// Never holds an empty run.
struct MessageList::Spine {
  std::vector<std::shared_ptr<const Run>> runs;
  std::vector<std::size_t> ends;  // ends[i] = how many messages runs 0...i hold

  void recountFrom(std::size_t run) {
    ends.resize(runs.size());
    for (std::size_t index = run; index < runs.size(); ++index) {
      ends[index] = (index == 0 ? 0 : ends[index - 1]) + runs[index]->size();
    }
  }
};

// Iteration -------------------------------------------------------------------

MessageList::const_iterator::reference MessageList::const_iterator::operator*() const {
  return (*spine_->runs[run_])[offset_];
}

MessageList::const_iterator& MessageList::const_iterator::operator++() {
  if (++offset_ == spine_->runs[run_]->size()) {
    ++run_;
    offset_ = 0;
  }
  return *this;
}

MessageList::const_iterator& MessageList::const_iterator::operator--() {
  if (offset_ == 0) {
    --run_;
    offset_ = spine_->runs[run_]->size();
  }
  --offset_;
  return *this;
}

std::size_t MessageList::const_iterator::position() const {
  if (run_ == 0) return offset_;
  return spine_->ends[run_ - 1] + offset_;
}

MessageList::const_iterator MessageList::begin() const { return {spine_.get(), 0, 0}; }
MessageList::const_iterator MessageList::end() const { return {spine_.get(), spine_ ? spine_->runs.size() : 0, 0}; }

// Reading ---------------------------------------------------------------------

MessageList::MessageList(std::initializer_list<value_type> messages) {
  for (const auto& message : messages) push_back(message);
}

MessageList::MessageList(const std::vector<value_type>& messages) {
  for (const auto& message : messages) push_back(message);
}

std::size_t MessageList::size() const { return spine_ && !spine_->ends.empty() ? spine_->ends.back() : 0; }

const MessageList::Run& MessageList::runAt(std::size_t run) const { return *spine_->runs[run]; }

std::pair<std::size_t, std::size_t> MessageList::locate(std::size_t index) const {
  const auto& ends = spine_->ends;
  if (index >= size()) return {ends.size() - 1, runAt(ends.size() - 1).size()};
  auto run = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), index) - ends.begin());
  return {run, index - (run == 0 ? 0 : ends[run - 1])};
}

const MessageList::value_type& MessageList::operator[](std::size_t index) const {
  auto [run, offset] = locate(index);
  return runAt(run)[offset];
}

const MessageList::value_type& MessageList::at(std::size_t index) const {
  if (index >= size()) throw std::out_of_range("MessageList::at");
  return (*this)[index];
}

// Changing --------------------------------------------------------------------

MessageList::Spine& MessageList::mutableSpine() {
  // A spine no other list shares is changed in place; a shared one is copied first.
  if (!spine_) {
    spine_ = std::make_shared<Spine>();
  } else if (spine_.use_count() > 1) {
    spine_ = std::make_shared<Spine>(*spine_);
  }
  return const_cast<Spine&>(*spine_);
}

void MessageList::writeRun(std::size_t run, Run contents) {
  auto& spine = mutableSpine();
  if (contents.empty()) {
    spine.runs.erase(spine.runs.begin() + static_cast<std::ptrdiff_t>(run));
  } else if (contents.size() > 2 * runLength) {
    auto middle = contents.begin() + static_cast<std::ptrdiff_t>(contents.size() / 2);
    auto tail = std::make_shared<const Run>(middle, contents.end());
    contents.erase(middle, contents.end());
    spine.runs[run] = std::make_shared<const Run>(std::move(contents));
    spine.runs.insert(spine.runs.begin() + static_cast<std::ptrdiff_t>(run) + 1, std::move(tail));
  } else {
    spine.runs[run] = std::make_shared<const Run>(std::move(contents));
  }
  spine.recountFrom(run);
}

void MessageList::push_back(value_type message) { insert(size(), std::move(message)); }

void MessageList::insert(std::size_t index, value_type message) {
  index = std::min(index, size());
  if (empty()) {
    auto& spine = mutableSpine();
    spine.runs = {std::make_shared<const Run>(Run{std::move(message)})};
    spine.recountFrom(0);
    return;
  }
  auto [run, offset] = locate(index);
  // Appending to a full last run starts a new one, so a growing list never
  // copies more than one short run per message.
  if (index == size() && offset >= runLength) {
    auto& spine = mutableSpine();
    spine.runs.push_back(std::make_shared<const Run>(Run{std::move(message)}));
    spine.recountFrom(spine.runs.size() - 1);
    return;
  }
  Run contents = runAt(run);
  contents.insert(contents.begin() + static_cast<std::ptrdiff_t>(offset), std::move(message));
  writeRun(run, std::move(contents));
}

void MessageList::replace(std::size_t index, value_type message) {
  if (index >= size()) throw std::out_of_range("MessageList::replace");
  auto [run, offset] = locate(index);
  Run contents = runAt(run);
  contents[offset] = std::move(message);
  writeRun(run, std::move(contents));
}

void MessageList::erase(std::size_t index) {
  if (index >= size()) throw std::out_of_range("MessageList::erase");
  auto [run, offset] = locate(index);
  Run contents = runAt(run);
  contents.erase(contents.begin() + static_cast<std::ptrdiff_t>(offset));
  writeRun(run, std::move(contents));
}

// Comparing -------------------------------------------------------------------

MessageList::Change MessageList::difference(const MessageList& before, const MessageList& after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  if (before.spine_ == after.spine_) return {shorter, 0};
  Change change;
  // Whole runs both lists share, from the front and then from the back.
  const std::size_t runs = shorter == 0 ? 0 : std::min(before.spine_->runs.size(), after.spine_->runs.size());
  for (std::size_t run = 0; run < runs && before.spine_->runs[run] == after.spine_->runs[run]; ++run) {
    change.prefix += before.runAt(run).size();
  }
  while (change.prefix < shorter && before[change.prefix] == after[change.prefix]) ++change.prefix;
  const std::size_t room = shorter - change.prefix;
  for (std::size_t back = 1; back <= runs; ++back) {
    const auto& run = before.spine_->runs[before.spine_->runs.size() - back];
    if (run != after.spine_->runs[after.spine_->runs.size() - back] || change.suffix + run->size() > room) break;
    change.suffix += run->size();
  }
  while (change.suffix < room &&
         before[before.size() - change.suffix - 1] == after[after.size() - change.suffix - 1]) {
    ++change.suffix;
  }
  return change;
}

bool operator==(const MessageList& left, const MessageList& right) {
  return left.size() == right.size() && MessageList::difference(left, right).prefix == left.size();
}

}  // namespace talvik
