/*
 * Checks that errors built around a case enum print the bare name of their case, and that two of
 * them are equal when their cases are.
 */
#include "Talvik/core/PromiseError.hpp"
#include "Talvik/core/Utils.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace talvik;

TEST(CaseErrorTest, PrintsItsCaseNameAndComparesByCase) {
  using Crypto = Utils::CryptoError;
  // The rows hold std::string copies because what() is called on temporary errors that are gone
  // before the loop runs, so a kept pointer could dangle.
  const std::tuple<std::string, std::string> rows[] = {
      {PromiseError(PromiseErrorCase::timedOut).what(), "timedOut"},
      {PromiseError(PromiseErrorCase::validationFailure).what(), "validationFailure"},
      {PromiseError::promiseFailed().what(), "promiseFailed"},
      {Crypto(CryptoErrorCase::invalidInputData).what(), "invalidInputData"},
      {Crypto(CryptoErrorCase::decryptionFailed).what(), "decryptionFailed"},
      // A value no case names prints as the type's catch-all case.
      {PromiseError(static_cast<PromiseErrorCase>(7)).what(), "promiseFailed"},
      {Crypto(static_cast<CryptoErrorCase>(7)).what(), "decryptionFailed"},
  };
  for (const auto& [printed, name] : rows) EXPECT_EQ(printed, name);

  EXPECT_EQ(PromiseError::promiseFailed(), PromiseError(PromiseErrorCase::promiseFailed));
  EXPECT_FALSE(PromiseError::promiseFailed() == PromiseError(PromiseErrorCase::timedOut));
}
