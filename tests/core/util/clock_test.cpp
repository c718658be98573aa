#include "print_core/util/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace print_core {
namespace {

TEST(Clock, ScopedClockReplacesAndRestores) {
    const auto fixed = Clock::time_point(std::chrono::seconds(1'700'000'000));
    std::vector<double> slept;
    {
        ScopedClock fake([&](double s) { slept.push_back(s); }, [&] { return fixed; });
        sleep_for_seconds(2.5);
        sleep_for_seconds(30);
        EXPECT_EQ(now(), fixed);
    }
    EXPECT_EQ(slept, (std::vector<double>{2.5, 30}));
    EXPECT_NE(now(), fixed);
    const auto before = Clock::now();
    EXPECT_GE(now(), before);
}

TEST(Clock, EmptyFunctionKeepsThatPartReal) {
    const auto fixed = Clock::time_point(std::chrono::seconds(42));
    ScopedClock fake(nullptr, [&] { return fixed; });
    EXPECT_EQ(now(), fixed);
    sleep_for_seconds(0.001);  // real, and short
    sleep_for_seconds(-1);     // a negative wait returns at once
}

}  // namespace
}  // namespace print_core
