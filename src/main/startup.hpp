// Start-up, run and failure: from the assembled application to the process's
// exit status. The steps that touch the system are seams, so that each
// failure path can be driven without a display.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>

#include "host/app.hpp"
#include "host/config.hpp"
#include "host/thread.hpp"

namespace plenora::startup {

// The context thread's stack: exactly 8 MiB.
inline constexpr std::size_t kContextStackSize = 8'388'608;

struct Steps {
    std::function<host::Result<void>(const host::ThreadOptions&, std::function<void()>)>
        run_on_thread;
    std::function<host::Result<host::Config>()> build_config;  // runs on the context thread
    std::function<host::Result<host::App>(host::AppBuilder, host::Config)> build_app;
    std::function<host::Result<int>(const host::App&)> run;
};

// Builds the configuration record on the context thread, builds the
// application from the assembly and the record, and runs the event loop.
// Returns the loop's exit code, or writes the diagnostic of the step that
// failed to diagnostics and returns a failure status.
int start(host::AppBuilder assembly, const Steps& steps, std::ostream& diagnostics);

}  // namespace plenora::startup
