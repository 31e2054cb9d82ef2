# Turns INPUT (a binary file) into OUTPUT, a C++ source defining the bytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixteen bytes a line keeps the generated file readable in a debugger.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from dictionary.bin; do not edit.
#include <cstddef>
#include <cstdint>

namespace plenora::brotli::detail {

extern const std::uint8_t kDictionaryData[];
extern const std::size_t kDictionaryDataSize;

alignas(64) const std::uint8_t kDictionaryData[] = {
${bytes}
};
const std::size_t kDictionaryDataSize = ${size};

}  // namespace plenora::brotli::detail
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
