#include "host/crash_counter.hpp"

#include <gtest/gtest.h>

namespace plenora::host {
namespace {

using namespace std::chrono_literals;

TEST(CrashCounter, ThreeWithinAMinuteAreTooOften) {
    using Clock = CrashCounter::Clock;
    const Clock::time_point t0{};
    CrashCounter spread;
    EXPECT_FALSE(spread.too_often(t0));
    EXPECT_FALSE(spread.too_often(t0 + 30s));
    EXPECT_FALSE(spread.too_often(t0 + 60s));  // the first has aged out
    EXPECT_TRUE(spread.too_often(t0 + 61s));

    CrashCounter close;
    EXPECT_FALSE(close.too_often(t0));
    EXPECT_FALSE(close.too_often(t0 + 1s));
    EXPECT_TRUE(close.too_often(t0 + 2s));
    EXPECT_TRUE(close.too_often(t0 + 3s));  // and stays so: no loop of reloads
}

}  // namespace
}  // namespace plenora::host
