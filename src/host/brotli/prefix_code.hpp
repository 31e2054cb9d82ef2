// Prefix codes (RFC 7932 section 3): reading a code's description and
// decoding symbols through a two-level lookup table.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/brotli/bit_reader.hpp"
#include "host/brotli/brotli.hpp"
#include "host/expected.hpp"

namespace plenora::brotli::detail {

// A root entry with bits <= kRootBits is a symbol; a larger one points (by
// value, relative to the table start) at a second-level table indexed by the
// next bits - kRootBits bits. Second-level entries are symbols whose bits
// count what remains after the root.
struct CodeEntry {
    std::uint16_t value;
    std::uint8_t bits;
};

inline constexpr unsigned kRootBits = 8;
inline constexpr unsigned kMaxCodeLength = 15;

// Needs at least kMaxCodeLength buffered bits (BitReader::ensure).
inline std::uint32_t read_symbol(const CodeEntry* table, BitReader& br) {
    const std::uint64_t bits = br.window();
    const CodeEntry* entry = table + (bits & ((1u << kRootBits) - 1));
    if (entry->bits > kRootBits) {
        const unsigned extra = entry->bits - kRootBits;
        br.skip(kRootBits);
        entry = table + entry->value + ((bits >> kRootBits) & ((1u << extra) - 1));
    }
    br.skip(entry->bits);
    return entry->value;
}

// Appends the table of a complete canonical code given by its code lengths
// (RFC 7932 section 3.2) to arena. Lengths must satisfy Kraft's equality, or
// hold exactly one non-zero entry.
void build_table(std::span<const std::uint8_t> lengths, std::vector<CodeEntry>& arena);

// Reads a simple or complex code description (sections 3.4 and 3.5) for an
// alphabet of alphabet_size symbols, builds its table at the end of arena and
// returns the table's offset in arena.
expected<std::uint32_t, DecodeError> read_prefix_code(BitReader& br, unsigned alphabet_size,
                                                      std::vector<CodeEntry>& arena);

}  // namespace plenora::brotli::detail
