// Writes hand-made streams bit by bit, least significant bit first
// (RFC 7932 section 1.5.1), for cases no encoder produces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plenora::brotli::test {

class BitWriter {
public:
    // Appends the n low bits of value.
    BitWriter& put(std::uint64_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            if (used_ == 0) bytes_.push_back(0);
            bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << used_);
            used_ = (used_ + 1) & 7;
        }
        return *this;
    }
    BitWriter& align() {
        used_ = 0;
        return *this;
    }
    BitWriter& raw(const std::vector<std::uint8_t>& bytes) {
        align();
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    std::vector<std::uint8_t> bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    unsigned used_ = 0;
};

// A compressed last meta-block whose every prefix code has a single symbol,
// so that each command costs only its extra bits.
struct OneCodeStream {
    std::size_t length = 1;  // MLEN
    std::uint8_t literal = 'x';
    std::uint16_t command = 0;  // insert-and-copy symbol
    std::uint8_t distance = 0;  // distance symbol (NPOSTFIX 0, NDIRECT 0)
    struct Extra {
        std::uint32_t value = 0;
        unsigned bits = 0;
    };
    // Extra bits written for each command, in stream order.
    std::vector<std::vector<Extra>> commands;
};

inline void single_symbol_code(BitWriter& w, unsigned symbol, unsigned width) {
    w.put(1, 2).put(0, 2).put(symbol, width);
}

// Meta-block header fields from NBLTYPESL up to the prefix codes for the
// one-code layout (section 9.2).
inline void one_code_header(BitWriter& w, const OneCodeStream& s) {
    w.put(0, 1).put(0, 1).put(0, 1);  // NBLTYPESL, NBLTYPESI, NBLTYPESD = 1
    w.put(0, 2).put(0, 4);            // NPOSTFIX, NDIRECT
    w.put(0, 2);                      // context mode LSB6
    w.put(0, 1).put(0, 1);            // NTREESL, NTREESD = 1
    single_symbol_code(w, s.literal, 8);
    single_symbol_code(w, s.command, 10);
    single_symbol_code(w, s.distance, 6);
}

inline std::vector<std::uint8_t> build(const OneCodeStream& s) {
    BitWriter w;
    w.put(0, 1);                        // WBITS 16
    w.put(1, 1).put(0, 1);              // ISLAST, not empty
    w.put(0, 2).put(s.length - 1, 16);  // MNIBBLES 4, MLEN - 1
    one_code_header(w, s);
    for (const auto& command : s.commands) {
        for (const auto& extra : command) w.put(extra.value, extra.bits);
    }
    return w.bytes();
}

// The distance symbol and extra bits for a distance with NPOSTFIX 0 and
// NDIRECT 0 (section 4).
inline std::pair<std::uint8_t, OneCodeStream::Extra> distance_code(std::uint32_t distance) {
    const std::uint32_t x = distance - 1;
    for (unsigned symbol = 16; symbol < 64; ++symbol) {
        const unsigned h = symbol - 16;
        const unsigned bits = 1 + (h >> 1);
        const std::uint32_t offset = ((2u + (h & 1)) << bits) - 4;
        if (x >= offset && x < offset + (1u << bits)) {
            return {static_cast<std::uint8_t>(symbol), {x - offset, bits}};
        }
    }
    return {0, {}};
}

// The insert-and-copy symbol for "insert nothing, copy length" (4..24) with
// its copy extra bits (section 5).
inline std::pair<std::uint16_t, OneCodeStream::Extra> copy_only_code(unsigned length) {
    if (length <= 9) return {static_cast<std::uint16_t>(128 + length - 2), {}};
    struct Range {
        unsigned base;
        unsigned bits;
    };
    static constexpr Range ranges[] = {{10, 1}, {12, 1}, {14, 2}, {18, 2}, {22, 3}};
    for (unsigned i = 0; i < 5; ++i) {
        if (length < ranges[i].base + (1u << ranges[i].bits)) {
            return {static_cast<std::uint16_t>(192 + i), {length - ranges[i].base, ranges[i].bits}};
        }
    }
    return {0, {}};
}

}  // namespace plenora::brotli::test
