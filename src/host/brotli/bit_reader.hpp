// Reads the stream as RFC 7932 section 1.5.1 packs it: least significant bit
// first. Past the end of the input it supplies zero bytes and remembers how
// many, so callers can tell a truncated stream from a malformed one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace plenora::brotli::detail {

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> input)
        : pos_(input.data()), end_(input.data() + input.size()) {}

    // After a refill at least 56 bits are buffered (and never more than 63).
    void refill() {
        if (end_ - pos_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, pos_, 8);
            word = to_little_endian(word);
            // Bits above count_ already hold the next bytes or zero, so the
            // overlapping load only rewrites them with the same values.
            bits_ |= word << count_;
            pos_ += (63 - count_) >> 3;
            count_ |= 56;
        } else {
            refill_tail();
        }
    }

    void ensure(unsigned n) {
        if (count_ < n) refill();
    }

    std::uint32_t peek(unsigned n) const {
        return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
    }
    std::uint64_t window() const { return bits_; }
    void skip(unsigned n) {
        bits_ >>= n;
        count_ -= n;
    }
    // n <= 32.
    std::uint32_t read(unsigned n) {
        ensure(n);
        const std::uint32_t value = peek(n);
        skip(n);
        return value;
    }

    // True once a bit past the end of the input has been consumed.
    bool overrun() const { return count_ < 8 * padding_; }

    // Drops the bits up to the next byte boundary; returns whether all were zero.
    bool align() {
        const unsigned n = count_ & 7;
        const bool zero = peek(n) == 0;
        skip(n);
        return zero;
    }

    // On a byte boundary: gives the whole bytes still buffered back to the
    // input, so that raw bytes can be taken. False if padding was consumed.
    bool unload() {
        const std::size_t buffered = count_ / 8;
        if (buffered < padding_) return false;
        pos_ -= buffered - padding_;
        bits_ = 0;
        count_ = 0;
        padding_ = 0;
        return true;
    }

    // After unload(): the next n raw bytes, or null if fewer remain.
    const std::uint8_t* take(std::size_t n) {
        if (static_cast<std::size_t>(end_ - pos_) < n) return nullptr;
        const std::uint8_t* at = pos_;
        pos_ += n;
        return at;
    }

    // After unload(): whether unread input remains.
    bool at_end() const { return pos_ == end_; }

private:
    static std::uint64_t to_little_endian(std::uint64_t word) {
        if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(word);
        return word;
    }

    void refill_tail() {
        while (count_ < 56) {
            std::uint64_t byte = 0;
            if (pos_ != end_) {
                byte = *pos_++;
            } else {
                ++padding_;
            }
            bits_ |= byte << count_;
            count_ += 8;
        }
    }

    const std::uint8_t* pos_;
    const std::uint8_t* end_;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
    std::size_t padding_ = 0;
};

}  // namespace plenora::brotli::detail
