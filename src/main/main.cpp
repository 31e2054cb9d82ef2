// The program's entry point. It reads neither the command line nor the
// environment: everything it needs is compiled in.
#include <iostream>
#include <utility>

#include "host/app.hpp"
#include "host/platform.hpp"
#include "host/thread.hpp"
#include "main/assembly.hpp"
#include "main/startup.hpp"
#include "shell/config.hpp"

int main() {
    using namespace plenora;
    const startup::Steps steps{
        .run_on_thread = host::run_on_thread,
        .build_config = [] { return shell::build_config(host::default_window_icon); },
        .build_app =
            [](host::AppBuilder builder, host::Config config) {
                return std::move(builder).build(std::move(config));
            },
        .run = host::run,
    };
    return startup::start(startup::assemble(), steps, std::cerr);
}
