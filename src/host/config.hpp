// The compiled-in configuration record the application is built from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/assets.hpp"

namespace plenora::host {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;     // empty when absent
    std::string build_metadata;  // empty when absent
};

// 8-bit RGBA, rows top to bottom.
struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct Config {
    std::string product_name;
    SemVer version;
    std::string identifier;  // reverse-domain application identifier
    std::string package_name;
    std::string package_description;
    AssetTable assets;
    std::optional<Icon> default_icon;
};

}  // namespace plenora::host
