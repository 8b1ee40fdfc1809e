/*
 * Pins the listed EngineError enumerators to their integers and the enum to four bytes, then
 * checks that a Result built from a value reports that value and one built from fail() reports
 * that error.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/result.hpp"

namespace vellora {
namespace {

TEST(EngineErrorTest, NumbersAreFixed) {
    const std::pair<EngineError, int> table[] = {
        {EngineError::FileNotFound, 0},     {EngineError::InvalidFormat, 1},
        {EngineError::PasswordRequired, 2}, {EngineError::InvalidPassword, 3},
        {EngineError::PageIndexOutOfBounds, 4}, {EngineError::RenderFailed, 5},
        {EngineError::WriteFailed, 6},      {EngineError::Unknown, 7},
    };
    for (auto [error, number] : table) {
        EXPECT_EQ(static_cast<int>(error), number);
    }
    static_assert(sizeof(EngineError) == 4);
}

TEST(ResultTest, HoldsEitherValueOrError) {
    Result<std::string> value = std::string("text");
    // ASSERT leaves the test on failure, so value() is not called on a Result that holds an error.
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(std::move(value).value(), "text");

    Result<std::string> error = fail(EngineError::WriteFailed);
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error(), EngineError::WriteFailed);

    // With no payload to give, default construction is the success state.
    Result<> done;
    EXPECT_TRUE(done.has_value());
    Result<> failed = fail(EngineError::Unknown);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), EngineError::Unknown);
}

}  // namespace
}  // namespace vellora
