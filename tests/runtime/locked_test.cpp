/*
 * Checks Locked, a value reached through a guard from lock(). Changes made through one guard last
 * for later guards, and an exception that leaves a guard's scope breaks the value for good, after
 * which every lock() throws BrokenLock.
 */
#include "runtime/locked.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using tabro::runtime::BrokenLock;
using tabro::runtime::Locked;

TEST(Locked, ChangesPersistAcrossTakers)
{
    Locked<int> value(1);
    *value.lock() += 41;
    EXPECT_EQ(*value.lock(), 42);
    EXPECT_FALSE(value.broken());
}

TEST(Locked, ExceptionWhileHeldBreaksItForEveryLaterTaker)
{
    Locked<int> value(0);
    EXPECT_THROW(
        {
            auto held = value.lock();
            *held = 7;
            throw std::runtime_error("half-way");
        },
        std::runtime_error);
    EXPECT_TRUE(value.broken());
    // Both calls throw, so a broken Locked stays broken instead of recovering after one refusal.
    EXPECT_THROW((void)value.lock(), BrokenLock);
    EXPECT_THROW((void)value.lock(), BrokenLock);
}

TEST(Locked, ExceptionCaughtInsideTheHolderDoesNotBreakIt)
{
    Locked<int> value(0);
    {
        auto held = value.lock();
        try {
            throw std::runtime_error("handled");
        } catch (const std::exception&) {
        }
    }
    // Only an exception that escapes the guard's scope breaks it, and one caught inside is not
    // counted.
    EXPECT_FALSE(value.broken());
}

TEST(Locked, TakingItWhileAnotherExceptionUnwindsDoesNotBreakIt)
{
    // A guard made during unwinding (in a destructor) must compare against the count at its start.
    Locked<int> value(0);
    struct TouchOnDestroy {
        Locked<int>& v;
        ~TouchOnDestroy() { *v.lock() += 1; }
    };
    EXPECT_THROW(
        {
            TouchOnDestroy t{value};
            throw std::runtime_error("outer");
        },
        std::runtime_error);
    EXPECT_FALSE(value.broken());
    // The destructor's guard was made while "outer" unwound, and it gave the value its single
    // increment.
    EXPECT_EQ(*value.lock(), 1);
}
