// The local origin: the embedded assets served to every web view on an http
// origin of our own, answered from the asset table through the engine's
// resource interception.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/assets.hpp"

namespace plenora::host::win32 {

// Every address on the origin starts with this; the filter the engine is given.
inline constexpr char kLocalOrigin[] = "http://plenora.localhost/";
inline constexpr wchar_t kLocalOriginFilter[] = L"http://plenora.localhost/*";

struct LocalAnswer {
    int status = 200;
    std::string_view reason;
    std::string headers;  // CRLF-separated "Name: value" lines
    std::vector<std::uint8_t> body;
};

// The answer to a request for uri, or none when uri is not on the local
// origin. A request on the origin is always answered, a miss with 404.
std::optional<LocalAnswer> answer_local_request(const AssetTable& assets, std::string_view uri);

}  // namespace plenora::host::win32
