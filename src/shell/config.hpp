// The compiled-in configuration record.
#pragma once

#include <optional>
#include <string_view>

#include "host/config.hpp"
#include "host/error.hpp"

namespace plenora::shell {

inline constexpr std::string_view kProductName = "Plenora";
inline constexpr std::string_view kPackageName = "plenora";
inline constexpr std::string_view kPackageDescription = "Plenora for Windows, macOS and Linux";

using IconLoader = std::optional<host::Icon> (*)();

// Identity, version, embedded assets and default window icon. Built once at
// start-up and read-only afterwards; fails only on a version text that does
// not parse, which is a build mistake.
host::Result<host::Config> build_config(IconLoader load_icon);

// The service's domain and home URL, fixed when the program is built.
std::string_view service_domain();
std::string_view home_url();

}  // namespace plenora::shell
