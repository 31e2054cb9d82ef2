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
    Truncated,          // the stream ends before its last meta-block
    Malformed,          // a header field the format does not allow
    BadPrefixCode,      // a prefix code description that is not a complete code
    BadContextMap,      // a context map run past the end of the map
    BadDistance,        // a backward distance that is zero or negative
    BadDictionaryWord,  // a static dictionary reference out of range
    BadPadding,         // fill bits up to a byte boundary that are not zero
    BlockOverrun,       // a command that writes past its meta-block's length
    TooLarge,           // the output would exceed the caller's limit
    TrailingData,       // bytes after the last meta-block
    OutOfMemory,        // the system could not give the output its memory
};

std::string_view to_string(DecodeError error);

// Decodes a whole stream. Fails with TooLarge, before allocating, as soon as
// a meta-block would take the output past max_output bytes.
expected<std::vector<std::uint8_t>, DecodeError> decode(std::span<const std::uint8_t> input,
                                                        std::size_t max_output);

}  // namespace plenora::brotli
