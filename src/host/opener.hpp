// The external-opener module: the one way the program hands a URL to the
// system's default handler for its kind.
#pragma once

#include <string_view>

#include "host/app.hpp"

namespace plenora::host {

class ExternalOpener final : public Module {
public:
    std::string_view name() const override { return "opener"; }
    Result<void> setup(const App&) override { return {}; }

    // Returns once the system has taken the request; never waits for the
    // opened application. Implemented by the backend.
    Result<void> open(std::string_view url) const;
};

}  // namespace plenora::host
