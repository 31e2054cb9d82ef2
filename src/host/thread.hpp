// Running one job on a thread of its own with an explicit stack size.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "host/error.hpp"

namespace plenora::host {

struct ThreadOptions {
    std::size_t stack_size = 0;  // bytes, used exactly as given
    std::string_view name;       // shown by debuggers; may be cut to the OS limit
};

// Starts a thread with the options, runs job on it and waits until it has
// finished. Fails, without running job, when the thread cannot be started;
// the error holds the system's description of why.
Result<void> run_on_thread(const ThreadOptions& options, std::function<void()> job);

}  // namespace plenora::host
