// The application version: parsed from its text, written back as text.
#pragma once

#include <string>
#include <string_view>

#include "host/config.hpp"
#include "host/expected.hpp"

namespace plenora::shell {

enum class VersionError { Malformed };

// Semantic Versioning 2.0.0: major.minor.patch, then optionally "-" and
// dot-separated pre-release identifiers, then optionally "+" and build metadata.
expected<host::SemVer, VersionError> parse_version(std::string_view text);

// major.minor.patch in decimal, then "-" pre-release and "+" build when present.
std::string version_text(const host::SemVer& version);

}  // namespace plenora::shell
