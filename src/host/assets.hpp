// The embedded asset table served on the local origin.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "host/expected.hpp"

namespace plenora::host {

struct Asset {
    std::string_view key;                  // starts with "/"
    std::span<const std::uint8_t> brotli;  // RFC 7932 stream
    std::string_view mime_type;
};

enum class AssetError { NotFound, Corrupt };

struct AssetData {
    std::vector<std::uint8_t> bytes;
    std::string_view mime_type;
};

class AssetTable {
public:
    AssetTable() = default;
    explicit AssetTable(std::span<const Asset> entries) : entries_(entries) {}

    // Tries the path, path + ".html", path + "/index.html", then "index.html",
    // each made to start with "/"; returns the first hit decompressed.
    expected<AssetData, AssetError> lookup(std::string_view path) const;

private:
    std::span<const Asset> entries_;
};

}  // namespace plenora::host
