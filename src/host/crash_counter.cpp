/*
 * Keeps crash times oldest first and drops those kSpan or older before counting the new one.
 */
#include "host/crash_counter.hpp"

#include <cstddef>

namespace plenora::host {

bool CrashCounter::too_often(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= kSpan) recent_.pop_front();
    recent_.push_back(now);
    return recent_.size() >= static_cast<std::size_t>(kLimit);
}

}  // namespace plenora::host
