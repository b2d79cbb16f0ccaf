/*
 * Checks a registry that keeps one entry per type name and returns values as copies but shared
 * pointers as the same object. The key leaves out namespace and enclosing class, so a second
 * registration under the same name replaces the first. A lookup that finds nothing, or an entry of
 * another type, ends the process with a message.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Talvik/core/Resolver.hpp"
#include "tests/support/FreshRunState.hpp"

using namespace talvik;

namespace {

struct CoreSDKConfig {
  std::string botKey;
};
class TalvikChatClient {};
struct TalvikSDKConfig {
  struct FormConfig {};
};
namespace other {
struct CoreSDKConfig {
  std::string botKey;
};
}  // namespace other
template <class T>
struct Box {};

class ResolverTest : public ::testing::Test {
protected:
  talvik::testing::FreshRunState freshRun;
  // Refers to the shared instance, which is also where Injected finds what a test registers.
  Resolver& resolver = Resolver::shared();
};

TEST_F(ResolverTest, KeysArePlainTypeNames) {
  EXPECT_EQ(Resolver::key(typeid(CoreSDKConfig)), "CoreSDKConfig");
  EXPECT_EQ(Resolver::key(typeid(TalvikChatClient)), "TalvikChatClient");
  EXPECT_EQ(Resolver::key(typeid(TalvikSDKConfig::FormConfig)), "FormConfig");
  EXPECT_EQ(Resolver::key(typeid(Box<int>)), "Box<int>");
}

TEST_F(ResolverTest, ValuesAreCopiesAndASecondRegistrationReplacesTheFirst) {
  CoreSDKConfig config{"first"};
  resolver.register_(config);
  // A registry that kept a reference to the caller's object would now return the changed key.
  config.botKey = "changed";
  EXPECT_EQ(resolver.resolve<CoreSDKConfig>().botKey, "first");

  // Resolves on construction and keeps its own copy, so the later registration does not reach it.
  Injected<CoreSDKConfig> early;
  resolver.register_(CoreSDKConfig{"second"});
  EXPECT_EQ(resolver.resolve<CoreSDKConfig>().botKey, "second");
  EXPECT_EQ(early.wrappedValue.botKey, "first");
}

TEST_F(ResolverTest, ObjectsAreSharedAndReleasedWhenReplaced) {
  auto client = std::make_shared<TalvikChatClient>();
  std::weak_ptr<TalvikChatClient> watch = client;
  resolver.register_(client);
  EXPECT_EQ(resolver.resolve<std::shared_ptr<TalvikChatClient>>(), client);
  EXPECT_EQ(Injected<std::shared_ptr<TalvikChatClient>>().wrappedValue, client);
  // Leaves the registry as the last owner, so the object lives on until its entry is replaced.
  client.reset();
  EXPECT_FALSE(watch.expired());
  resolver.register_(std::make_shared<TalvikChatClient>());
  EXPECT_TRUE(watch.expired());
}

using ResolverDeathTest = ResolverTest;

TEST_F(ResolverDeathTest, UnregisteredTypeEndsWithAMessageNamingTheKey) {
  // EXPECT_DEATH runs the statement in a child process, so the test itself survives.
  EXPECT_DEATH(resolver.resolve<std::shared_ptr<TalvikChatClient>>(), "nothing registered for \"TalvikChatClient\"");
}

TEST_F(ResolverDeathTest, SameNameOfAnotherTypeIsAProgrammingError) {
  // Both types have the key "CoreSDKConfig": the later registration took the entry.
  resolver.register_(CoreSDKConfig{"a"});
  resolver.register_(other::CoreSDKConfig{"b"});
  EXPECT_EQ(resolver.resolve<other::CoreSDKConfig>().botKey, "b");
  EXPECT_DEATH(resolver.resolve<CoreSDKConfig>(), "not of the requested type for \"CoreSDKConfig\"");
}

}  // namespace
