// Hand-made streams for the header fields and errors that encoders never
// produce.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bit_writer.hpp"
#include "host/brotli/brotli.hpp"

namespace plenora::brotli {
namespace {

using test::BitWriter;
using test::OneCodeStream;

// Streams written field by field are decoded and compared with an exact output or an exact error.
// cases() builds the table, either with raw BitWriter calls or through small builders for streams
// of one repeated command or one dictionary word, and one test runs it. A second test makes its
// own streams, one for each window size from 10 to 24 bits. In both, the order of the put() calls
// is the order of the fields in the stream.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A meta-block header prefix: WBITS 16, not last, MNIBBLES 4 with MLEN.
BitWriter not_last(std::size_t length) {
    BitWriter w;
    // The length must be 1 to 65,536, since length - 1 goes into 16 bits. The caller continues
    // with the bit that says whether the meta-block is uncompressed.
    w.put(0, 1).put(0, 1).put(0, 2).put(length - 1, 16);
    return w;
}

// Fits only symbols without extra bits, as each command's list is empty. Single-symbol codes cost
// no bits either, so times adds nothing to the stream: the decoder repeats the command until
// length bytes are out.
OneCodeStream repeat_command(std::size_t length, std::uint16_t command, std::uint8_t distance,
                             std::size_t times) {
    OneCodeStream s;
    s.length = length;
    s.command = command;
    s.distance = distance;
    s.commands.assign(times, {});
    return s;
}

// Refers to the dictionary because nothing has been output yet, so even distance 1 lies beyond the
// available history and means word 0. Copy extra bits must come before distance extra bits.
OneCodeStream dictionary_reference(unsigned copy_length, std::uint32_t distance) {
    OneCodeStream s;
    s.length = 40;
    const auto [command, copy_extra] = test::copy_only_code(copy_length);
    const auto [symbol, distance_extra] = test::distance_code(distance);
    s.command = command;
    s.distance = symbol;
    s.commands = {{copy_extra, distance_extra}};
    return s;
}

struct Case {
    const char* name;
    std::vector<std::uint8_t> stream;
    std::optional<std::string> output;  // nullopt: the error below
    // Read only when output is nullopt; cases that succeed pass {} as a placeholder.
    DecodeError error = DecodeError::Malformed;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    // 0x06 is 0, 1, 1 from the lowest bit: WBITS 16, ISLAST, and the empty flag. The other five
    // bits are zero fill.
    c.push_back({"last and empty", bytes("\x06"), "", {}});
    c.push_back({"no bytes", {}, std::nullopt, DecodeError::Truncated});
    // The explicit size keeps the zero byte, which would end a plain string literal when it
    // becomes a string_view.
    c.push_back({"byte after the end", bytes(std::string("\x06\x00", 2)), std::nullopt,
                 DecodeError::TrailingData});
    // After 1 and three zero bits, the next three bits hold 1, the one value there that names no
    // window size.
    c.push_back({"window bits 0010001", bytes("\x11"), std::nullopt, DecodeError::Malformed});
    c.push_back({"fill bit after the end", bytes("\x0e"), std::nullopt, DecodeError::BadPadding});

    {
        BitWriter w;
        // MNIBBLES 3 marks metadata. One length byte holding 2 means 3 bytes to skip, and raw()
        // aligns first because they start on a byte boundary.
        w.put(0, 1).put(0, 1).put(3, 2).put(0, 1).put(1, 2).put(2, 8);
        w.raw({1, 2, 3}).put(1, 1).put(1, 1);
        c.push_back({"metadata is skipped", w.bytes(), "", {}});
    }
    {
        BitWriter w;
        w.put(0, 1).put(1, 1).put(0, 1).put(3, 2).put(0, 1).put(0, 2);
        c.push_back({"last meta-block of metadata", w.bytes(), "", {}});
    }
    {
        BitWriter w;
        w.put(0, 1).put(0, 1).put(3, 2).put(1, 1).put(0, 2).put(1, 1).put(1, 1);
        c.push_back({"metadata reserved bit", w.bytes(), std::nullopt, DecodeError::Malformed});
    }
    {
        BitWriter w;
        // Two length bytes hold 5 and 0. The second adds nothing, and a length must use as few
        // bytes as it can.
        w.put(0, 1).put(0, 1).put(3, 2).put(0, 1).put(2, 2).put(5, 8).put(0, 8);
        c.push_back({"metadata length with a zero last byte", w.bytes(), std::nullopt,
                     DecodeError::Malformed});
    }
    {
        BitWriter w;
        // The length byte 9 announces 10 bytes, but only 2 follow.
        w.put(0, 1).put(0, 1).put(3, 2).put(0, 1).put(1, 2).put(9, 8).raw({1, 2});
        c.push_back({"metadata cut short", w.bytes(), std::nullopt, DecodeError::Truncated});
    }
    {
        BitWriter w = not_last(5);
        w.put(1, 1).raw(bytes("hello")).put(1, 1).put(1, 1);
        c.push_back({"uncompressed meta-block", w.bytes(), "hello", {}});
    }
    {
        BitWriter w = not_last(5);
        // The header takes 21 bits, leaving 3 fill bits before the data; the second put(1, 1) sets
        // the first of them.
        w.put(1, 1).put(1, 1).raw(bytes("hello")).put(1, 1).put(1, 1);
        c.push_back({"uncompressed fill bits", w.bytes(), std::nullopt, DecodeError::BadPadding});
    }
    {
        BitWriter w = not_last(5);
        w.put(1, 1).raw(bytes("hel"));
        c.push_back({"uncompressed cut short", w.bytes(), std::nullopt, DecodeError::Truncated});
    }
    {
        BitWriter w;
        // Five nibbles hold 0xffff, so the fifth is zero although four would have been enough.
        w.put(0, 1).put(0, 1).put(1, 2).put(0xffff, 20);
        c.push_back(
            {"length with a zero last nibble", w.bytes(), std::nullopt, DecodeError::Malformed});
    }
    {
        BitWriter w;
        w.put(0, 1).put(1, 1).put(0, 1).put(0, 2).put(0, 16);
        w.put(0, 3).put(0, 6).put(0, 2).put(0, 2);
        // A simple code with NSYM - 1 = 1, hence two symbols, both 'a'.
        w.put(1, 2).put(1, 2).put('a', 8).put('a', 8);
        c.push_back({"simple code naming a symbol twice", w.bytes(), std::nullopt,
                     DecodeError::BadPrefixCode});
    }
    {
        BitWriter w;
        w.put(0, 1).put(1, 1).put(0, 1).put(0, 2).put(0, 16);
        w.put(0, 3).put(0, 6).put(0, 2).put(0, 2);
        w.put(0, 2);
        // Two zero bits encode a code length of 0, so all 18 entries are absent and no code can be
        // built.
        for (int i = 0; i < 18; ++i) w.put(0, 2);
        c.push_back(
            {"complex code with no lengths", w.bytes(), std::nullopt, DecodeError::BadPrefixCode});
    }
    {
        BitWriter w;
        w.put(0, 1).put(1, 1).put(0, 1).put(0, 2).put(63, 16);
        w.put(0, 3).put(0, 6).put(0, 2);
        w.put(1, 1).put(0, 3);              // NTREESL 2
        w.put(1, 1).put(5, 4);              // RLEMAX 6
        test::single_symbol_code(w, 6, 3);  // a run of 64 + 6 bits zeros
        // Extra value 1 makes a run of 65 zeros, one more than the 64 map entries of a single
        // literal block type.
        w.put(1, 6);
        c.push_back(
            {"context map run past its end", w.bytes(), std::nullopt, DecodeError::BadContextMap});
    }
    {
        BitWriter w;
        w.put(0, 1).put(1, 1).put(0, 1).put(0, 2).put(2, 16);
        w.put(0, 3).put(0, 6).put(0, 2);
        w.put(1, 1).put(0, 3).put(1, 1).put(5, 4);
        test::single_symbol_code(w, 6, 3);
        w.put(0, 6).put(0, 1);  // exactly 64 zeros, no move-to-front
        w.put(0, 1);            // NTREESD 1
        // The map is all zeros, so only the first of the two literal trees is used; a 'b' in the
        // output would mean a wrong map.
        test::single_symbol_code(w, 'a', 8);
        test::single_symbol_code(w, 'b', 8);
        // The three inserted bytes complete the meta-block, so the copy never runs.
        test::single_symbol_code(w, 24, 10);  // insert 3, copy 2, last distance
        test::single_symbol_code(w, 0, 6);
        c.push_back({"context map of runs", w.bytes(), "aaa", {}});
    }
    // 1000 fits the 10-bit field, but the alphabet ends at 703.
    c.push_back({"insert-and-copy symbol outside the alphabet",
                 test::build(repeat_command(4, 1000, 0, 1)), std::nullopt,
                 DecodeError::BadPrefixCode});
    // Insert 4, copy 2, distance "last minus one": 3, 2, 1, then 0.
    c.push_back({"distance ring reaching zero", test::build(repeat_command(100, 160, 4, 4)),
                 std::nullopt, DecodeError::BadDistance});
    // Three commands of 4 + 2 bytes make 18 and use distances 3, 2 and 1, stopping just before
    // zero.
    c.push_back(
        {"ring distances", test::build(repeat_command(18, 160, 4, 3)), "xxxxxxxxxxxxxxxxxx", {}});
    // With symbol 160 inserting 4 and copying 2, length 3 is overrun by the insert, length 5 by
    // the copy, and length 4 ends before the copy starts.
    c.push_back({"inserts past the meta-block", test::build(repeat_command(3, 160, 4, 1)),
                 std::nullopt, DecodeError::BlockOverrun});
    c.push_back({"copy past the meta-block", test::build(repeat_command(5, 160, 4, 1)),
                 std::nullopt, DecodeError::BlockOverrun});
    c.push_back(
        {"last command's copy is ignored", test::build(repeat_command(4, 160, 4, 1)), "xxxx", {}});
    // The static dictionary has words of 4 to 24 bytes only.
    c.push_back({"dictionary word of length 2", test::build(dictionary_reference(2, 1)),
                 std::nullopt, DecodeError::BadDictionaryWord});
    // Words of length 4 have 10 index bits, so this is index 0 with transform 121, one past the
    // last transform, 120.
    c.push_back({"dictionary transform 121", test::build(dictionary_reference(4, (121u << 10) + 1)),
                 std::nullopt, DecodeError::BadDictionaryWord});
    {
        OneCodeStream s = dictionary_reference(4, 1);
        // Equal to the word's length, so the stream ends right after it.
        s.length = 4;
        c.push_back({"first dictionary word", test::build(s), "time", {}});
    }
    return c;
}

TEST(Format, HandMadeStreams) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A buffer of exactly the stream's size, so over-reads are caught.
        const std::vector<std::uint8_t> input = c.stream;
        const auto result = decode(input, 1 << 20);
        if (c.output) {
            EXPECT_TRUE(result) << to_string(result.error());
            if (result) {
                EXPECT_EQ(std::string(result->begin(), result->end()), *c.output);
            }
        } else {
            EXPECT_FALSE(result);
            if (!result) {
                EXPECT_EQ(result.error(), c.error) << to_string(result.error());
            }
        }
    }
}

// Each WBITS value sets the window (section 9.1): past more output than the
// window holds, a distance of the window's size still copies from the
// output, one more names the static dictionary's first word ("time").
TEST(Format, WindowSizesTenToTwentyFour) {
    for (unsigned bits = 10; bits <= 24; ++bits) {
        SCOPED_TRACE(bits);
        BitWriter w;
        // 16 is a single 0 bit. 18 to 24 are a 1 and then 1 to 7, so 22 writes 5. The rest add
        // three zeros and another three bits: 0 for 17, and 2 to 7 for 10 to 15.
        if (bits == 16) {
            w.put(0, 1);
        } else if (bits >= 18) {
            w.put(1, 1).put(bits - 17, 3);
        } else {
            w.put(1, 1).put(0, 3).put(bits == 17 ? 0 : bits - 8, 3);
        }
        // An uncompressed meta-block of 2^bits bytes, more than the window.
        const std::size_t length = std::size_t{1} << bits;
        std::vector<std::uint8_t> history(length);
        // Neighbouring bytes differ and the pattern repeats only every 251, so a copy from one
        // position off gives other bytes.
        for (std::size_t i = 0; i < length; ++i)
            history[i] = static_cast<std::uint8_t>(i * 7 % 251);
        // The count must be minimal, since a zero last nibble is malformed: 4 up to 16 bits, 5 up
        // to 20, then 6.
        const unsigned nibbles = length - 1 < (1u << 16) ? 4 : length - 1 < (1u << 20) ? 5 : 6;
        w.put(0, 1).put(nibbles - 4, 2).put(length - 1, 4 * nibbles).put(1, 1).raw(history);
        // The last meta-block: copy 4 from the window's size away, then from one more.
        const std::uint32_t window = (1u << bits) - 16;
        OneCodeStream s;
        s.length = 8;
        const auto [command, copy_extra] = test::copy_only_code(4);
        const auto [symbol, at_window] = test::distance_code(window);
        const auto [same_symbol, past_window] = test::distance_code(window + 1);
        // The distance code has one symbol, so only the extra bits can tell the two distances
        // apart. For 10 bits, 1008 and 1009 share symbol 31 with extras 243 and 244.
        ASSERT_EQ(symbol, same_symbol);
        s.command = command;
        s.distance = symbol;
        w.put(1, 1).put(0, 1).put(0, 2).put(s.length - 1, 16);
        test::one_code_header(w, s);
        w.put(copy_extra.value, copy_extra.bits).put(at_window.value, at_window.bits);
        w.put(copy_extra.value, copy_extra.bits).put(past_window.value, past_window.bits);

        std::vector<std::uint8_t> expected = history;
        // The window is 16 bytes shorter than the history, so this copy starts at index 16 for
        // each size: 112, 119, 126, 133.
        expected.insert(expected.end(), history.end() - window, history.end() - window + 4);
        expected.insert(expected.end(), {'t', 'i', 'm', 'e'});
        // 32 MiB leaves room for the largest output, 16 MiB + 8 bytes.
        const auto result = decode(w.bytes(), 1 << 25);
        EXPECT_TRUE(result) << to_string(result.error());
        if (result) {
            EXPECT_TRUE(*result == expected) << "the output differs";
        }
    }
}

}  // namespace
}  // namespace plenora::brotli
