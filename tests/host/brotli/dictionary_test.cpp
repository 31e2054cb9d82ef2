/*
 * Pins the static data behind the decoder by checksum, then checks the code that reads it on small
 * worked cases. The CRC helper hashes the dictionary, a serialised form of the transform list and
 * the three context lookup tables, so one altered byte in them fails a test. The transform cases
 * go through a wrapper that turns a word and a transform id into a string. No test shares state
 * with another, so they can run in any order.
 */
#include "host/brotli/dictionary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/brotli/context.hpp"
#include "sha256.hpp"

namespace plenora::brotli {
namespace {

using namespace detail;

// RFC 7932 appendix C.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xffffffff;
    for (const std::uint8_t b : bytes) {
        // Works out on the fly the entry a table-driven CRC would look up for this byte: eight
        // shift steps, each folding in the polynomial when the low bit is set. The least
        // significant bit goes first, which is why the shifts run right.
        std::uint32_t c = (crc ^ b) & 0xff;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320 ^ (c >> 1) : c >> 1;
        crc = c ^ (crc >> 8);
    }
    return crc ^ 0xffffffff;
}

TEST(StaticDictionary, MatchesTheRfcData) {
    const auto data = dictionary();
    ASSERT_EQ(data.size(), 122784u);
    EXPECT_EQ(test::sha256_hex(data),
              "20e42eb1b511c21806d4d227d07e5dd06877d8ce7b3a817f378f313653f35c70");
    EXPECT_EQ(crc32(data), 0x5136cb04u);  // the value appendix A gives
}

// Appendix B's check: each transform as prefix, NUL, elementary id, suffix, NUL.
TEST(StaticDictionary, TransformTableMatchesTheRfcCheckValue) {
    std::vector<std::uint8_t> bytes;
    for (const Transform& t : kTransforms) {
        bytes.insert(bytes.end(), t.prefix.begin(), t.prefix.end());
        bytes.push_back(0);
        bytes.push_back(t.elementary);
        bytes.insert(bytes.end(), t.suffix.begin(), t.suffix.end());
        bytes.push_back(0);
    }
    EXPECT_EQ(bytes.size(), 648u);
    EXPECT_EQ(crc32(bytes), 0x3d965f81u);
}

TEST(ContextModes, LookupTablesMatchTheRfcCheckValues) {
    EXPECT_EQ(crc32(kLut0), 0x8e91efb7u);
    EXPECT_EQ(crc32(kLut1), 0xd01a32f4u);
    EXPECT_EQ(crc32(kLut2), 0x0dd7a0d6u);
}

TEST(ContextModes, CombineTheLastTwoBytes) {
    // The third argument is the older byte. These two modes ignore it: 0xff & 0x3f and 0xff >> 2
    // both give 0x3f, while 0x12 would give 0x12 and 0x04.
    EXPECT_EQ(literal_context(ContextMode::Lsb6, 0xff, 0x12), 0x3fu);
    EXPECT_EQ(literal_context(ContextMode::Msb6, 0xff, 0x12), 0x3fu);
    EXPECT_EQ(literal_context(ContextMode::Utf8, 'a', ' '), kLut0['a'] | kLut1[' ']);
    EXPECT_EQ(literal_context(ContextMode::Signed, 0xff, 0x00), (7u << 3) | 0u);
}

std::string apply(std::string_view word, unsigned id) {
    std::uint8_t out[kMaxTransformedLength];
    const auto* p = reinterpret_cast<const std::uint8_t*>(word.data());
    // The returned length, not a terminator, bounds the result, so transforms that drop the whole
    // word give an empty string.
    const std::size_t n = transform_word(out, {p, word.size()}, id);
    return std::string(reinterpret_cast<const char*>(out), n);
}

TEST(StaticDictionary, TransformsFollowSectionEight) {
    struct Case {
        std::string_view word;
        unsigned id;
        std::string_view expected;
    };
    const Case cases[] = {
        {"time", 0, "time"},
        {"time", 9, "Time"},   // FermentFirst
        {"time", 44, "TIME"},  // FermentAll
        {"time", 3, "ime"},    // OmitFirst1
        {"time", 54, ""},      // OmitFirst9 of a shorter word
        {"time", 12, "tim"},   // OmitLast1
        {"time", 64, ""},      // OmitLast9 of a shorter word
        {"time", 73, " the time of the "},
        {"time", 102, "\xc2\xa0time"},
        {"time", 49, "timing "},                      // OmitLast1 + "ing "
        {"\xd0\xb2\xd1\x80", 9, "\xd0\x92\xd1\x80"},  // two-byte character: second byte ^ 32
        {"\xd0\xb2\xd1\x80", 44, "\xd0\x92\xd1\xa0"},
        {"\xe0\xa4\xb5x", 9, "\xe0\xa4\xb0x"},  // three-byte character: third byte ^ 5
        {"\xd0", 9, "\xd0"},                    // a character cut short stays as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply(c.word, c.id), c.expected) << "transform " << c.id;
    }
}

}  // namespace
}  // namespace plenora::brotli
