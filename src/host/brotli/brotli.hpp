// A Brotli (RFC 7932) decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "host/expected.hpp"

namespace plenora::brotli {

enum class DecodeError {
    Truncated,       // the stream ends before its last meta-block
    Malformed,       // a field or code the format does not allow
    TooLarge,        // the output would exceed the caller's limit
    TrailingData,    // bytes after the last meta-block
};

std::string_view to_string(DecodeError error);

expected<std::vector<std::uint8_t>, DecodeError> decode(std::span<const std::uint8_t> input,
                                                        std::size_t max_output);

}  // namespace plenora::brotli
