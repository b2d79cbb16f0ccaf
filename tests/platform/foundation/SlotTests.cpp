#include "platform/foundation/Slot.hpp"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>

namespace platform {
namespace {

// A replaced value may end in code that reads the slot again (a sink whose
// owner logs as it goes): that read must not wait on the slot's own lock.
TEST(Slot, AReplacedValueEndsOutsideTheLock) {
  static Slot<std::shared_ptr<std::function<void()>>> installed;
  std::string seenWhileEnding = "not ended";
  struct ReadsOnEnd {
    std::string* seen;
    ~ReadsOnEnd() { *seen = installed.get() ? "the new value" : "nothing"; }
  };
  std::shared_ptr<ReadsOnEnd> reader(new ReadsOnEnd{&seenWhileEnding});
  installed.set(std::make_shared<std::function<void()>>([reader] {}));
  reader.reset();

  installed.set(std::make_shared<std::function<void()>>([] {}));
  EXPECT_EQ(seenWhileEnding, "the new value");
  installed.set(nullptr);
}

}  // namespace
}  // namespace platform
