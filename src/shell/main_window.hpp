// The main window: the launch screen, the integration script and the
// handlers of the main window's web traffic.
#pragma once

#include <string>
#include <string_view>

#include "host/app.hpp"
#include "host/window.hpp"

namespace plenora::shell {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kVersionPlaceholder = "__VERSION__";

// The integration script with the application's version text filled in.
std::string compose_integration_script(const host::SemVer& version);

// What the main window is built from.
host::WindowOptions main_window_options(const host::App& app);

// The setup hook: builds the main window; the host's error unchanged on failure.
host::Result<void> build_main_window(const host::App& app);

}  // namespace plenora::shell
