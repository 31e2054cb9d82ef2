/*
 * Resolves a request path to an embedded asset by trying fallback names in turn, and decompresses
 * the entry it finds.
 */
#include "host/assets.hpp"

#include <string>

#include "host/brotli/brotli.hpp"

namespace plenora::host {

namespace {

// Far above any page we ship; keeps a corrupt table from exhausting memory.
constexpr std::size_t kMaxAssetSize = 64u << 20;

std::string with_leading_slash(std::string key) {
    if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
    return key;
}

}  // namespace

expected<AssetData, AssetError> AssetTable::lookup(std::string_view path) const {
    const std::string p(path);
    // For "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and "/index.html",
    // so an unknown path gets the start page if the table has one.
    const std::string candidates[] = {p, p + ".html", p + "/index.html", "index.html"};
    for (const auto& candidate : candidates) {
        const std::string key = with_leading_slash(candidate);
        for (const auto& entry : entries_) {
            if (entry.key != key) continue;
            auto bytes = brotli::decode(entry.brotli, kMaxAssetSize);
            // A damaged entry ends the search; later candidates are not tried in its place.
            if (!bytes) return unexpected(AssetError::Corrupt);
            return AssetData{std::move(*bytes), entry.mime_type};
        }
    }
    return unexpected(AssetError::NotFound);
}

}  // namespace plenora::host
