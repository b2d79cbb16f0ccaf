#include "platform/foundation/Slot.hpp"
#include "platform/foundation/Installable.hpp"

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

struct Greeter : Installable<Greeter> {
  explicit Greeter(std::string greeting) : word(std::move(greeting)) {}
  std::string word;
  static inline int defaultsMade = 0;
  static std::shared_ptr<Greeter> makeDefault() {
    ++defaultsMade;
    return std::make_shared<Greeter>("default");
  }
};

// The default is made once, on first use; an installed instance replaces it
// until an empty one brings a fresh default back.
TEST(Installable, ServesTheDefaultUntilAnotherIsInstalledAndAgainAfterAnEmptyOne) {
  const auto first = Greeter::shared();
  EXPECT_EQ(first->word, "default");
  EXPECT_EQ(Greeter::shared(), first);
  EXPECT_EQ(Greeter::defaultsMade, 1);

  Greeter::setShared(std::make_shared<Greeter>("installed"));
  EXPECT_EQ(Greeter::shared()->word, "installed");

  Greeter::setShared(nullptr);
  const auto restored = Greeter::shared();
  EXPECT_EQ(restored->word, "default");
  EXPECT_NE(restored, first);
  EXPECT_EQ(Greeter::defaultsMade, 2);
}

}  // namespace
}  // namespace platform
