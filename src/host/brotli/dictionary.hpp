// The static dictionary and its word transforms (RFC 7932 section 8,
// appendices A and B).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace plenora::brotli::detail {

inline constexpr unsigned kMinWordLength = 4;
inline constexpr unsigned kMaxWordLength = 24;
inline constexpr unsigned kTransformCount = 121;
// The longest transformed word: 24 bytes of word and 13 of prefix and suffix.
inline constexpr unsigned kMaxTransformedLength = 37;

// NDBITS: log2 of the number of words of each length.
inline constexpr std::array<std::uint8_t, kMaxWordLength + 1> kWordBits = {
    0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10, 9, 9, 8, 7, 7, 8, 7, 7, 6, 6, 5, 5};

// DOFFSET: where the words of each length start.
inline constexpr std::array<std::uint32_t, kMaxWordLength + 2> kWordOffsets = [] {
    std::array<std::uint32_t, kMaxWordLength + 2> offsets{};
    for (unsigned length = 0; length <= kMaxWordLength; ++length) {
        const std::uint32_t words = length < kMinWordLength ? 0 : 1u << kWordBits[length];
        offsets[length + 1] = offsets[length] + length * words;
    }
    return offsets;
}();

inline constexpr std::size_t kDictionarySize = kWordOffsets[kMaxWordLength + 1];
static_assert(kDictionarySize == 122784);

// The 122,784 bytes of appendix A.
std::span<const std::uint8_t> dictionary();

// The elementary transforms of section 8, numbered as in appendix B's check
// value: 0 identity, 1 ferment first, 2 ferment all, 3..11 omit first 1..9,
// 12..20 omit last 1..9.
enum class Elementary : std::uint8_t {
    Identity = 0,
    FermentFirst = 1,
    FermentAll = 2,
    OmitFirst1 = 3,
    OmitLast1 = 12,
};

struct Transform {
    std::string_view prefix;
    std::uint8_t elementary;
    std::string_view suffix;
};

extern const std::array<Transform, kTransformCount> kTransforms;

// Writes transform `id` of `word` to out (at least kMaxTransformedLength
// bytes) and returns the number of bytes written.
std::size_t transform_word(std::uint8_t* out, std::span<const std::uint8_t> word, unsigned id);

}  // namespace plenora::brotli::detail
