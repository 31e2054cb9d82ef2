// Any input: no crash, no undefined behaviour; and when it parses, parsing
// the serialization again gives the same serialization and the same parts.
// With a line break in the input, the part before it is the base URL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/url/url.hpp"

namespace {

using plenora::url::Url;

void require(bool condition) {
    if (!condition) std::abort();
}

void check(const Url& url) {
    const auto again = plenora::url::parse(url.href());
    require(again.has_value());
    require(again->href() == url.href());
    require(again->host_kind() == url.host_kind());
    require(again->port_number() == url.port_number());
    require(again->has_opaque_path() == url.has_opaque_path());
    require(again->origin() == url.origin());
    // The getters tile the serialization.
    std::string rebuilt(url.protocol());
    if (url.host_kind() != plenora::url::HostKind::None) {
        rebuilt += "//";
        if (!url.username().empty() || !url.password().empty()) {
            rebuilt += url.username();
            if (!url.password().empty()) rebuilt.append(":").append(url.password());
            rebuilt += "@";
        }
        rebuilt += url.host();
    } else if (!url.has_opaque_path() && url.pathname().substr(0, 2) == "//") {
        rebuilt += "/.";
    }
    rebuilt += url.pathname();
    const std::string_view rest = url.href().substr(rebuilt.size());
    require(url.href().substr(0, rebuilt.size()) == rebuilt);
    require(rest.empty() || rest[0] == '?' || rest[0] == '#');
    std::size_t segments = 0;
    for (auto segment : url.path_segments()) segments += segment.size() + 1;
    require(url.has_opaque_path() ? segments == 0 : segments == url.pathname().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
        if (const auto url = plenora::url::parse(text)) check(*url);
        return 0;
    }
    const auto base = plenora::url::parse(text.substr(0, newline));
    if (!base) return 0;
    check(*base);
    if (const auto url = plenora::url::parse(text.substr(newline + 1), &*base)) check(*url);
    return 0;
}
