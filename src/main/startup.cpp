#include "main/startup.hpp"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace plenora::startup {

namespace {

int fail(std::ostream& diagnostics, std::string_view text) {
    diagnostics << text << std::endl;
    return EXIT_FAILURE;
}

}  // namespace

int start(host::AppBuilder assembly, const Steps& steps, std::ostream& diagnostics) {
    // The main thread waits while the record is built, so the two threads
    // never run together and the record needs no lock.
    std::optional<host::Result<host::Config>> record;
    const auto spawned = steps.run_on_thread({kContextStackSize, "plenora-config"},
                                             [&] { record.emplace(steps.build_config()); });
    if (!spawned)
        return fail(diagnostics,
                    "unable to create thread with 8MiB stack: " + spawned.error().message);
    if (!record) expected_violation();
    if (!*record) return fail(diagnostics, record->error().message);

    auto app = steps.build_app(std::move(assembly), std::move(**record));
    if (!app) return fail(diagnostics, "Plenora couldn't start: " + app.error().message);

    const auto status = steps.run(*app);
    if (!status) return fail(diagnostics, "Failed to setup app: " + status.error().message);
    return *status;
}

}  // namespace plenora::startup
