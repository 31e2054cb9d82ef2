// Every dictionary transform, each on a few words, against the reference
// decoder: one hand-made stream per word, the dictionary reference its only
// command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bit_writer.hpp"
#include "host/brotli/brotli.hpp"
#include "host/brotli/dictionary.hpp"
#include "reference.hpp"

namespace plenora::brotli {
namespace {

using namespace test;

std::vector<std::uint8_t> word_stream(unsigned length, std::uint32_t index, unsigned transform,
                                      std::size_t mlen) {
    OneCodeStream s;
    s.length = mlen;
    const auto [command, copy_extra] = copy_only_code(length);
    // At the start of the stream the window is empty: distance 1 is word 0.
    const std::uint32_t word_id = (transform << detail::kWordBits[length]) + index;
    const auto [symbol, distance_extra] = distance_code(word_id + 1);
    s.command = command;
    s.distance = symbol;
    s.commands = {{copy_extra, distance_extra}};
    return build(s);
}

TEST(Transforms, EveryTransformMatchesTheReference) {
    struct Word {
        unsigned length;
        std::uint32_t index;
    };
    // First and last words of several lengths; the last ones are non-ASCII.
    std::vector<Word> words;
    for (const unsigned length : {4u, 5u, 9u, 13u, 24u}) {
        words.push_back({length, 0});
        words.push_back({length, 7});
        words.push_back({length, (1u << detail::kWordBits[length]) - 1});
    }
    for (unsigned transform = 0; transform < detail::kTransformCount; ++transform) {
        for (const Word& w : words) {
            SCOPED_TRACE("transform " + std::to_string(transform) + ", length " +
                         std::to_string(w.length) + ", word " + std::to_string(w.index));
            // The reference accepts the transformed word's length (and, when
            // the fill bits happen to spell the same command again, some
            // multiples of it); every other length must fail for us too.
            int accepted = 0;
            for (std::size_t mlen = 1; mlen <= detail::kMaxTransformedLength + 2; ++mlen) {
                const auto stream = word_stream(w.length, w.index, transform, mlen);
                const auto theirs = reference_decode(stream, 64);
                const auto ours = decode(stream, 64);
                ASSERT_EQ(ours.has_value(), theirs.has_value()) << "length " << mlen;
                if (!theirs) continue;
                ++accepted;
                EXPECT_TRUE(*ours == *theirs) << std::string(ours->begin(), ours->end());
            }
            // A word that transforms to nothing cannot fill a meta-block.
            std::uint8_t scratch[detail::kMaxTransformedLength];
            const auto dict = detail::dictionary();
            const auto word =
                dict.subspan(detail::kWordOffsets[w.length] + w.index * w.length, w.length);
            if (detail::transform_word(scratch, word, transform) > 0) {
                EXPECT_GE(accepted, 1);
            }
        }
    }
}

}  // namespace
}  // namespace plenora::brotli
