// Differential tests against Debian's libbrotli, and malformed streams made
// from real ones.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/brotli/brotli.hpp"
#include "inputs.hpp"
#include "reference.hpp"

namespace plenora::brotli {
namespace {

using namespace test;

// Generated inputs go through libbrotli's encoder, and decode() must give the same bytes back.
// Round trips run at twelve qualities and four windows for each kind, then on inputs of a few
// megabytes, and a table of limits separates success from TooLarge. The last tests damage five
// small streams: a cut must be reported as Truncated, and a flipped bit must leave decode() and
// the reference decoder in agreement. The tests share no state, since each builds its own streams.
struct Kind {
    std::string name;
    // Called inside the test, so listing the kinds for registration builds no data.
    std::function<std::vector<std::uint8_t>()> make;
    BrotliEncoderMode mode = BROTLI_MODE_GENERIC;
};

// GoogleTest finds this by argument-dependent lookup; its fallback would dump the object's raw
// bytes.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

std::vector<Kind> kinds() {
    return {
        {"Empty", [] { return std::vector<std::uint8_t>{}; }},
        {"OneByte", [] { return std::vector<std::uint8_t>{'p'}; }},
        {"Text", [] { return make_text(96 << 10); }, BROTLI_MODE_TEXT},
        {"Html", [] { return make_html(96 << 10); }, BROTLI_MODE_TEXT},
        {"Random", [] { return make_random(48 << 10); }},
        {"Runs", [] { return make_runs(160 << 10); }},
        {"Utf8", [] { return make_utf8(64 << 10); }, BROTLI_MODE_TEXT},
        {"Samples", [] { return make_samples(64 << 10); }},
        {"Mixed",
         [] {  // text, then random, then text again: far references
             // The second text starts 40 + 20 = 60 KiB (61,440 bytes) after the first: inside a
             // 16-bit window of 65,520 bytes, far outside a 10-bit one of 1,008.
             auto v = make_text(40 << 10, 11);
             const auto r = make_random(20 << 10, 12);
             v.insert(v.end(), r.begin(), r.end());
             const auto t = make_text(40 << 10, 11);
             v.insert(v.end(), t.begin(), t.end());
             return v;
         }},
    };
}

void expect_round_trip(const std::vector<std::uint8_t>& input, int quality, int window,
                       BrotliEncoderMode mode) {
    SCOPED_TRACE("quality " + std::to_string(quality) + ", window " + std::to_string(window));
    // An empty vector means the encoder failed, since even empty input compresses to at least one
    // byte. A failed ASSERT leaves only this helper, so the caller goes on to its next
    // combination.
    const auto stream = reference_encode(input, quality, window, mode);
    ASSERT_FALSE(stream.empty());
    // The limit is the exact output size, 0 for the Empty kind, so a limit check that is off by
    // one fails here.
    const auto result = decode(stream, input.size());
    ASSERT_TRUE(result) << to_string(result.error());
    ASSERT_TRUE(*result == input) << "output differs (" << result->size() << " bytes)";
}

class Differential : public ::testing::TestWithParam<Kind> {};

TEST_P(Differential, EveryQualityAndWindowDecodesToTheInput) {
    const auto input = GetParam().make();
    for (int quality = 0; quality <= 11; ++quality) {
        for (const int window : {10, 16, 22, 24})
            expect_round_trip(input, quality, window, GetParam().mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Differential, ::testing::ValuesIn(kinds()),
                         [](const ::testing::TestParamInfo<Kind>& param_info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // suffixes, and no duplicates, which binds the names in kinds().
                             return param_info.param.name;
                         });

// Sizes past one meta-block and past the smaller windows; one quality of each
// of the encoder's strategies (one-pass, two-pass, hashing, Zopfli), to keep
// the sanitizer run quick.
TEST(DifferentialLarge, AFewMebibytes) {
    const auto text = make_text(3 << 20, 21);
    for (const int quality : {0, 1, 5, 9, 10})
        expect_round_trip(text, quality, 24, BROTLI_MODE_TEXT);
    // An 18-bit window keeps 262,128 bytes, so 2 MiB of output passes through it about eight times
    // over.
    const auto html = make_html(2 << 20, 22);
    expect_round_trip(html, 6, 18, BROTLI_MODE_TEXT);
}

TEST(Limit, OutputPastTheLimitIsRefused) {
    const auto text = make_text(10000);
    const auto zeros = std::vector<std::uint8_t>(16 << 20, 0);
    const auto random = make_random(5000);
    const std::vector<std::uint8_t> nothing;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        std::size_t limit;
        const std::vector<std::uint8_t>* fits;  // what it decodes to; null: refused
    };
    // Text of 10,000 bytes passes at limit 10,000 and is refused at 9,999. The maximum limit
    // exposes arithmetic that adds to it and wraps. The zeros expand to sixteen times their limit.
    const Case cases[] = {
        {"exact limit", reference_encode(text, 9, 22), text.size(), &text},
        {"no limit", reference_encode(text, 9, 22), std::numeric_limits<std::size_t>::max(), &text},
        {"one byte short", reference_encode(text, 9, 22), text.size() - 1, nullptr},
        {"zero limit", reference_encode(text, 1, 16), 0, nullptr},
        {"empty stream, zero limit", reference_encode({}, 5, 16), 0, &nothing},
        {"16 MiB of zeros, 1 MiB limit", reference_encode(zeros, 5, 24), 1 << 20, nullptr},
        {"uncompressed meta-blocks", reference_encode(random, 0, 16), random.size() - 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = decode(c.stream, c.limit);
        if (c.fits) {
            EXPECT_TRUE(result) << to_string(result.error());
            // EXPECT does not stop the test, so the result is checked again before it is
            // dereferenced.
            if (result) {
                EXPECT_TRUE(*result == *c.fits) << "the output differs";
            }
        } else {
            EXPECT_FALSE(result);
            if (!result) {
                EXPECT_EQ(result.error(), DecodeError::TooLarge);
            }
        }
    }
}

struct Sample {
    const char* name;
    std::vector<std::uint8_t> stream;
};

// Kept small because the tests below decode a stream once per byte or per bit.
std::vector<Sample> small_streams() {
    return {
        {"html q11", reference_encode(make_html(3000), 11, 16, BROTLI_MODE_TEXT)},
        {"text q5 w10", reference_encode(make_text(4000), 5, 10)},
        {"utf8 q9", reference_encode(make_utf8(2000), 9, 18, BROTLI_MODE_TEXT)},
        {"random q0", reference_encode(make_random(1500), 0, 16)},
        {"runs q2", reference_encode(make_runs(6000), 2, 16)},
    };
}

TEST(Malformed, EveryTruncationIsReported) {
    for (const Sample& s : small_streams()) {
        SCOPED_TRACE(s.name);
        // Shows that the whole stream decodes under this limit, so a failure below comes from the
        // cut.
        ASSERT_TRUE(decode(s.stream, 1 << 20));
        for (std::size_t n = 0; n < s.stream.size(); ++n) {
            // A separate vector puts the cut at the end of an allocation, where a sanitizer can
            // see a read past it.
            const std::vector<std::uint8_t> prefix(s.stream.begin(), s.stream.begin() + n);
            const auto result = decode(prefix, 1 << 20);
            ASSERT_FALSE(result) << "prefix of " << n << " bytes decoded";
            EXPECT_EQ(result.error(), DecodeError::Truncated)
                << n << " bytes: " << to_string(result.error());
        }
    }
}

// A flipped bit either still makes a stream both decoders accept with the
// same output, or one both reject.
TEST(Malformed, FlippedBitsAgreeWithTheReference) {
    for (const Sample& s : small_streams()) {
        SCOPED_TRACE(s.name);
        const std::size_t bits = std::min<std::size_t>(s.stream.size(), 400) * 8;
        for (std::size_t bit = 0; bit < bits; ++bit) {
            std::vector<std::uint8_t> flipped = s.stream;
            // Bit 13, for example, is mask 0x20 in byte 1.
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            const auto ours = decode(flipped, 1 << 20);
            const auto theirs = reference_decode(flipped, 1 << 20);
            // The reference gives no reason for a refusal, so only acceptance is compared. Both
            // get the same limit, so a flip that inflates the output past it is refused by both.
            ASSERT_EQ(ours.has_value(), theirs.has_value())
                << "bit " << bit << ": ours " << (ours ? "decodes" : to_string(ours.error()));
            if (ours) {
                ASSERT_TRUE(*ours == *theirs) << "bit " << bit;
            }
        }
    }
}

}  // namespace
}  // namespace plenora::brotli
