/*
 * Checks that a System carries its own clock and sleep as replaceable functions. Replacing them in
 * one System affects neither a fresh real one nor, when only the clock is replaced, the sleep
 * beside it.
 */
#include "print_core/system/system.h"

#include <gtest/gtest.h>

#include <vector>

namespace print_core {
namespace {

TEST(Clock, ASystemsClockIsItsOwnAndTheRealOneStaysReal) {
    const auto fixed = Clock::time_point(std::chrono::seconds(1'700'000'000));
    std::vector<double> slept;
    {
        System fake = real_system();
        fake.sleep = [&](double s) { slept.push_back(s); };
        fake.now = [&] { return fixed; };
        fake.sleep(2.5);
        fake.sleep(30);
        EXPECT_EQ(fake.now(), fixed);
    }
    EXPECT_EQ(slept, (std::vector<double>{2.5, 30}));
    const System real = real_system();
    EXPECT_NE(real.now(), fixed);
    const auto before = Clock::now();
    // `before` is read first, so this holds unless the clock is set back in between.
    EXPECT_GE(real.now(), before);
}

TEST(Clock, AReplacedClockLeavesTheSleepReal) {
    const auto fixed = Clock::time_point(std::chrono::seconds(42));
    System sys = real_system();
    sys.now = [&] { return fixed; };
    EXPECT_EQ(sys.now(), fixed);
    sys.sleep(0.001);  // real, and short
    sys.sleep(-1);     // a negative wait returns at once
}

}  // namespace
}  // namespace print_core
