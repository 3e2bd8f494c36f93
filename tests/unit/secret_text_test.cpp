// SPDX-License-Identifier: MIT
// Tests of the secret's one buffer: that it is handed on by moving, never copied, and that the
// relay's account, which holds the password, cannot be copied either.
#include "core/secret_text.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "core/relay_account.h"

namespace {

static_assert(!std::is_copy_constructible_v<SecretText> && !std::is_copy_assignable_v<SecretText>);
static_assert(!std::is_copy_constructible_v<RelayAccount>,
              "a copy of the account would be a second copy of the password");

// Checks that moving a secret, by construction or by assignment, hands on the very buffer that
// holds it, and leaves nothing behind in the value moved from.
TEST(SecretText, MovingHandsOnTheOneBuffer) {
    SecretText first("s3cret:with-colon");
    const char* const where = first.View().data();
    SecretText second(std::move(first));
    EXPECT_EQ(second.View(), "s3cret:with-colon");
    EXPECT_EQ(second.View().data(), where) << "the bytes were copied";
    EXPECT_TRUE(first.Empty());  // NOLINT(bugprone-use-after-move): what moving leaves is checked
    SecretText third("other");
    third = std::move(second);
    EXPECT_EQ(third.View().data(), where) << "the bytes were copied";
    EXPECT_TRUE(second.Empty());  // NOLINT(bugprone-use-after-move)
    RelayAccount account{.host = "relay.example.org", .user = "ann", .password = std::move(third)};
    const RelayAccount moved = std::move(account);
    EXPECT_EQ(moved.password.View().data(), where) << "the account's move copied the password";
}

}  // namespace
