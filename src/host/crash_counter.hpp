// How often a window's engine process went down lately: recovering by itself
// stops once it happens kLimit times within kSpan, so a page that keeps taking
// its process down is not reloaded in a loop.
#pragma once

#include <chrono>
#include <deque>

namespace plenora::host {

class CrashCounter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kLimit = 3;
    static constexpr std::chrono::seconds kSpan{60};

    // Records a crash at `now`; true when it makes kLimit within kSpan.
    bool too_often(Clock::time_point now);

private:
    std::deque<Clock::time_point> recent_;
};

}  // namespace plenora::host
