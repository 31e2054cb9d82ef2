/*
 * Pins the bytes that pass between a later copy and the first one, without any socket or window. A
 * launch is encoded into a payload, wrapped in a frame of kind and length, read back and decoded
 * by its kind; launch tokens travel as a payload of their own. Expected values are mostly written
 * out as literal bytes, so a change on both sides at once that would still round-trip is caught
 * too.
 */
#include "host/handover.hpp"

#include <gtest/gtest.h>

namespace plenora::host::handover {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

TEST(HandoverNames, AreTheIdentifierWithFixedSuffixes) {
    const Names n = names("com.plenora.desktop");
    EXPECT_EQ(n.mutex, "com.plenora.desktop-sim");
    EXPECT_EQ(n.window_class, "com.plenora.desktop-sic");
    EXPECT_EQ(n.window_title, "com.plenora.desktop-siw");
}

TEST(HandoverText, SplitKeepsEveryEmptyPiece) {
    const struct {
        std::string_view in;
        std::vector<std::string> out;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a|b", {"a", "b"}},
        {"|", {"", ""}},
        {"a||b|", {"a", "", "b", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_keeping_empty(c.in, '|'), c.out) << c.in;
}

TEST(HandoverPayload, ArgumentsKindIsDirectoryThenNulBeforeEachArgument) {
    // The last argument holds U+FFFD, the replacement character, as valid UTF-8, so decoding must
    // leave it alone.
    const SecondLaunch launch{{"C:\\App\\plenora.exe", "a|b", "", "x\xEF\xBF\xBDy"},
                              "C:\\Users\\me"};
    const std::string bytes = encode(launch);
    EXPECT_EQ(bytes, "C:\\Users\\me\0C:\\App\\plenora.exe\0a|b\0\0x\xEF\xBF\xBDy"s);
    EXPECT_EQ(decode(kind_arguments, bytes), launch);

    // The NUL stands before an argument, not after it, so no arguments and one empty argument stay
    // distinct: "D" has none, a single NUL has one.
    EXPECT_EQ(encode({{}, "D"}), "D");
    EXPECT_EQ(encode({{""}, ""}), "\0"s);
}

// What a later copy sends always fits what the first copy reads; what does
// not fit is left off whole, from the end.
TEST(HandoverPayload, WithinTheLimitLeavesOffWhatDoesNotFit) {
    // With a limit of 65536, directory and "plenora" take 8 + 1 + 7 = 16 bytes and the first half
    // brings that to 32785. The second would make 65554, so it goes, and "last" goes with it
    // although it would fit: nothing after the first misfit is sent. A directory that is too long
    // becomes empty while the arguments stay.
    const std::string half(max_payload / 2, 'a');
    const std::string directory = "/home/me";
    const struct {
        const char* name;
        SecondLaunch launch;
        SecondLaunch sent;
    } cases[] = {
        {"fits", {{"plenora", "x"}, directory}, {{"plenora", "x"}, directory}},
        {"exactly the limit",
         {{std::string(max_payload - directory.size() - 1, 'p')}, directory},
         {{std::string(max_payload - directory.size() - 1, 'p')}, directory}},
        {"arguments past it",
         {{"plenora", half, half, "last"}, directory},
         {{"plenora", half}, directory}},
        {"a directory past it",
         {{"plenora"}, std::string(max_payload + 1, 'd')},
         {{"plenora"}, ""}},
    };
    for (const auto& c : cases) {
        const std::string bytes = encode_within_limit(c.launch);
        EXPECT_LE(bytes.size(), max_payload) << c.name;
        EXPECT_EQ(decode(kind_arguments, bytes), c.sent) << c.name;
    }
}

TEST(HandoverPayload, DecodesEachKindAsItsLayoutSays) {
    // In the arguments kind a bar is an ordinary character and an invalid byte becomes U+FFFD. The
    // bar-separated kind ends at its first NUL, so whatever follows, even invalid bytes, is
    // ignored. An unknown kind gives no launch, and the last row, whose low 32 bits are 0x607,
    // shows that all 64 bits are compared.
    const struct {
        std::uint64_t kind;
        std::string bytes;
        std::optional<SecondLaunch> out;
    } cases[] = {
        {kind_arguments, "", SecondLaunch{{}, ""}},
        {kind_arguments, "C:\\dir", SecondLaunch{{}, "C:\\dir"}},
        {kind_arguments, "d\0a\0"s, SecondLaunch{{"a", ""}, "d"}},
        {kind_arguments, "\0"s, SecondLaunch{{""}, ""}},
        {kind_arguments, "d|x\0a"s, SecondLaunch{{"a"}, "d|x"}},
        {kind_arguments, "d\0\xFF"s, SecondLaunch{{"\xEF\xBF\xBD"}, "d"}},
        {kind_bar_separated, "C:\\dir|one|two", SecondLaunch{{"one", "two"}, "C:\\dir"}},
        {kind_bar_separated, "C:\\dir|one|two\0|three\xFF"s,
         SecondLaunch{{"one", "two"}, "C:\\dir"}},
        {kind_bar_separated, "d||", SecondLaunch{{"", ""}, "d"}},
        {kind_bar_separated, "\0d|a"s, SecondLaunch{{}, ""}},
        {kind_bar_separated, "", SecondLaunch{{}, ""}},
        {0x605, "d\0a"s, std::nullopt},
        {0, "", std::nullopt},
        {0x10000000607, "d\0a"s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.kind, c.bytes), c.out)
            << c.kind << " " << testing::PrintToString(c.bytes);
}

TEST(HandoverFrames, AreKindAndLengthLittleEndianThenThePayload) {
    // Kind 0x607 fills eight bytes and length 3 four, lowest byte first; with the payload that
    // makes 15.
    EXPECT_EQ(frame(kind_arguments, "d\0a"s), "\x07\x06\0\0\0\0\0\0\x03\0\0\0d\0a"s);
    // The first frame is 12 + 3 = 15 bytes long, so cuts at 11 and 14 fall one byte short of the
    // header and of the payload, and 15 is where the second frame starts.
    const std::string two = frame(kind_arguments, "dir") + frame(kind_launch_tokens, "t");

    const struct {
        std::string bytes;
        FrameStatus status;
        std::uint64_t kind;
        std::string payload;
    } cases[] = {
        {"", FrameStatus::Incomplete, 0, ""},
        {two.substr(0, 11), FrameStatus::Incomplete, 0, ""},
        {two.substr(0, 14), FrameStatus::Incomplete, 1543, ""},
        {two.substr(0, 15), FrameStatus::Complete, 1543, "dir"},
        {two, FrameStatus::Complete, 1543, "dir"},
        {two.substr(15), FrameStatus::Complete, 1544, "t"},
        {frame(7, ""), FrameStatus::Complete, 7, ""},
        {"\x07\x06\0\0\0\0\0\0\x01\0\x01\0"s, FrameStatus::TooLong, 1543, ""},  // 64 KiB + 1
        {"\x07\x06\0\0\0\0\0\0\x01\0\0\x01"s, FrameStatus::TooLong, 1543, ""},
        {"\x07\x06\0\0\0\0\0\0\xFF\xFF\xFF\xFF"s, FrameStatus::TooLong, 1543, ""},
    };
    for (const auto& c : cases) {
        const FrameRead read = read_frame(c.bytes);
        EXPECT_EQ(read.status, c.status) << testing::PrintToString(c.bytes);
        // An incomplete read promises nothing beyond its status.
        if (read.status == FrameStatus::Incomplete) continue;
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.payload, c.payload);
        if (read.status == FrameStatus::Complete) {
            // The size covers header and payload, which is how far a reader must advance to reach
            // the next frame.
            EXPECT_EQ(read.size, frame_header_size + c.payload.size());
        }
    }
    // The limit itself is still allowed.
    EXPECT_EQ(read_frame(frame(1, std::string(max_payload, 'x'))).status, FrameStatus::Complete);
}

TEST(HandoverTokens, CarryTheStartupIdAndTheActivationToken) {
    const LaunchTokens both{"host;1;2;0_TIME1234", "gnome-shell/Plenora/1-0-host_TIME9"};
    // A NUL separates the two entries and none follows the last.
    EXPECT_EQ(encode_tokens(both),
              "DESKTOP_STARTUP_ID=host;1;2;0_TIME1234\0"
              "XDG_ACTIVATION_TOKEN=gnome-shell/Plenora/1-0-host_TIME9"s);
    EXPECT_EQ(decode_tokens(encode_tokens(both)), both);
    EXPECT_EQ(encode_tokens({}), "");

    // Each token is judged alone: a control character, invalid UTF-8 or more than 1024 bytes
    // empties that one and leaves the other. Names match by exact case, unknown names are skipped,
    // and a trailing NUL does no harm.
    const struct {
        std::string payload;
        LaunchTokens out;
    } cases[] = {
        {"", {}},
        {"XDG_ACTIVATION_TOKEN=abc", {"", "abc"}},
        {"OTHER=1\0DESKTOP_STARTUP_ID=id with space_TIME5\0"s, {"id with space_TIME5", ""}},
        {"DESKTOP_STARTUP_ID=", {}},
        {"DESKTOP_STARTUP_ID=a\nb\0XDG_ACTIVATION_TOKEN=t\x7F"s, {}},
        {"DESKTOP_STARTUP_ID=caf\xC3\xA9\0XDG_ACTIVATION_TOKEN=\xFF"s, {"caf\xC3\xA9", ""}},
        {"DESKTOP_STARTUP_ID=" + std::string(1024, 'x'), {std::string(1024, 'x'), ""}},
        {"DESKTOP_STARTUP_ID=" + std::string(1025, 'x'), {}},
        {"desktop_startup_id=a", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_tokens(c.payload), c.out) << testing::PrintToString(c.payload);
}

}  // namespace
}  // namespace plenora::host::handover
