/*
 * Checks the steps that turn an engine's proposal into a file name for a download: taking off the
 * engine's own number, choosing between proposal, URL segment and default, making one plain file
 * name of the text, and fitting it within a length limit. Each step is called on its own, with
 * text in and text out, so no folder is touched. Fitting, choosing and plain names run as
 * parameterised suites whose rows carry the input and the expected result. A few single tests
 * cover input that is not well-formed text.
 */
#include "host/download_name.hpp"

#include <gtest/gtest.h>

#include <string>

#include "host/test_text.hpp"

namespace plenora::host {
namespace {

using testing::escaped;
using testing::parse_url;

// What the engine's own numbering of a taken name looks like, taken off again.
TEST(EngineIndex, ComesOffBeforeTheExtensionOrAnArchivesTwo) {
    // An empty plain means the name carries no engine number and the function has to say so, not
    // hand the name back. The refused rows fix the form: a space before the parenthesis, digits
    // that start with neither nothing nor zero, then a dot or the end of the name, and something
    // in front of it all, which " (1).txt" lacks.
    const struct {
        std::string_view name;
        std::optional<std::string> plain;
    } rows[] = {
        {"report (1).pdf", "report.pdf"},
        {"MyDownload (12).txt", "MyDownload.txt"},
        {"archive (1).tar.gz", "archive.tar.gz"},
        {"backup (3).TAR.XZ", "backup.TAR.XZ"},
        {"data (1).gz", "data.gz"},
        {"README (2)", "README"},
        {".env (1)", ".env"},
        {"report.pdf", std::nullopt},
        {"report (0).pdf", std::nullopt},
        {"report (01).pdf", std::nullopt},
        {"report ().pdf", std::nullopt},
        {"report(1).pdf", std::nullopt},
        {"report (1)x.pdf", std::nullopt},
        {" (1).txt", std::nullopt},
        {"archive.tar (1).gz", "archive.tar.gz"},
    };
    // The row's name is streamed because all rows share this one line, so a failure could not be
    // told apart by its location.
    for (const auto& row : rows) EXPECT_EQ(without_engine_index(row.name), row.plain) << row.name;
}

// Counts copies of the text, not bytes: 126 copies of a two-byte character make 252 bytes.
std::string times(std::string_view text, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

// Limit stands last with a default so that rows for the ordinary limit can leave it out; only the
// rows for a lower limit name it. An empty number asks for the name without a suffix.
struct FitCase {
    std::string label;
    std::string name;
    std::optional<std::uint64_t> number;
    NameRules rules;
    std::string fitted;
    std::size_t limit = name_length_limit;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FitCase. It prints the label instead of names hundreds of characters long.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.label; }

class FittedNames : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedNames, StayWithinTheLimitForOneName) {
    const FitCase& c = GetParam();
    EXPECT_EQ(fitted_name(c.name, c.number, c.rules, c.limit), c.fitted);
}

// The two characters differ in size by encoding, which is what separates the Posix rows from the
// Windows ones. The byte counts hold only where narrow literals are encoded as UTF-8.
const std::string e_acute = "\u00E9";       // 2 bytes, 1 UTF-16 unit
const std::string grinning = "\U0001F600";  // 4 bytes, 2 UTF-16 units
constexpr auto posix = NameRules::Posix;
constexpr auto windows = NameRules::Windows;

// The ordinary limit is 255 units. With 251 letters and ".txt" a name just fits; " (1)" needs 4
// more, so the stem drops to 247. Characters are never split: 126 two-byte letters and ".txt" make
// 256 bytes, and 125 give 254, one short of the limit. The extension is cut only when it cannot
// fit: "a (2)." takes 6 and leaves 249 for the rest. Labels become test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, FittedNames,
    ::testing::Values(
        FitCase{"FitsUnchanged", times("a", 251) + ".txt", std::nullopt, posix,
                times("a", 251) + ".txt"},
        FitCase{"OneByteOverCutsTheStem", times("a", 252) + ".txt", std::nullopt, posix,
                times("a", 251) + ".txt"},
        FitCase{"TheNumberMakesRoom", times("a", 251) + ".txt", 1, posix,
                times("a", 247) + " (1).txt"},
        FitCase{"ShortNumberedUnchanged", "report.pdf", 12, posix, "report (12).pdf"},
        // The number goes before the last dot; a dot in first place starts no extension.
        FitCase{"NumberBeforeTheLastDot", "archive.tar.gz", 1, posix, "archive.tar (1).gz"},
        FitCase{"NumberedWithoutExtension", "README", 1, posix, "README (1)"},
        FitCase{"NumberedDotFile", ".env", 1, posix, ".env (1)"},
        FitCase{"NumberedAfterALeadingDot", "..env", 1, posix, ". (1).env"},
        FitCase{"NumberedBeforeATrailingDot", "notes.", 1, posix, "notes (1)."},
        FitCase{"NeverHalfACharacter", times(e_acute, 126) + ".txt", std::nullopt, posix,
                times(e_acute, 125) + ".txt"},
        FitCase{"AnExtensionTooLongIsCutToo", "a." + times("b", 300), std::nullopt, posix,
                "a." + times("b", 253)},
        FitCase{"NumberedWithALongExtension", "a." + times("b", 300), 2, posix,
                "a (2)." + times("b", 249)},
        FitCase{"WindowsCountsUtf16Units", times(e_acute, 200) + ".txt", std::nullopt, windows,
                times(e_acute, 200) + ".txt"},
        FitCase{"PosixCountsBytes", times(e_acute, 200) + ".txt", std::nullopt, posix,
                times(e_acute, 125) + ".txt"},
        FitCase{"NeverHalfASurrogatePair", times(grinning, 126) + ".txt", std::nullopt, windows,
                times(grinning, 125) + ".txt"},
        FitCase{"WindowsCutEndsInNoSpace", times("a", 254) + " b", std::nullopt, windows,
                times("a", 254) + "_"},
        FitCase{"PosixCutMayEndInASpace", times("a", 254) + " b", std::nullopt, posix,
                times("a", 254) + " "},
        // Room left for the engine's suffix while it writes.
        FitCase{"WithinALowerLimit", times("a", 296) + ".pdf", std::nullopt, posix,
                times("a", 240) + ".pdf", 244},
        FitCase{"NumberedWithinALowerLimit", times("a", 246) + ".pdf", 1, posix,
                times("a", 236) + " (1).pdf", 244}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return param.param.label; });

// An empty url stands for a download without one, which differs from a URL that has no usable last
// segment, though both end at the default name.
struct ChoiceCase {
    std::string proposed;
    std::optional<std::string> url;
    std::string expected;
};

// Taking at most 40 characters from position 0 also works for shorter and empty strings, and keeps
// the long rows readable.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << escaped(c.proposed.substr(0, 40)) << " "
        << c.url.value_or("no URL").substr(0, 40);
}

class NameChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(NameChoice, TakesProposalThenUrlSegmentThenDefault) {
    const ChoiceCase& c = GetParam();
    // Stays empty unless the row has a URL, so the no-URL case reaches the function as such and
    // not as a failed parse.
    std::optional<url::Url> url;
    if (c.url) url = parse_url(*c.url);
    EXPECT_EQ(choose_download_name(c.proposed, url), c.expected) << c.proposed;
}

// These lie on both sides of the length at which a URL segment is refused: 115 + 4 = 119 is taken,
// 116 + 4 = 120 gives the default name. The proposal of 204 characters shows that this bound does
// not apply to proposals.
const std::string segment_119 = std::string(115, 'a') + ".pdf";
const std::string segment_120 = std::string(116, 'a') + ".pdf";
const std::string long_proposal = std::string(200, 'b') + ".zip";

// A proposal counts by its last component alone, so a path ending in a slash, "." or ".." falls
// through to the URL. A blob: URL gives the default even though its text ends in a slash and a
// word, because its path is opaque and has no segments.
INSTANTIATE_TEST_SUITE_P(
    Sources, NameChoice,
    ::testing::Values(
        ChoiceCase{"/home/u/Downloads/report.pdf", "https://x.example/other.bin", "report.pdf"},
        ChoiceCase{"/home/u/Downloads/" + long_proposal, std::nullopt, long_proposal},
        // No usable proposal: the URL's last segment, escapes kept, query and fragment ignored.
        ChoiceCase{"", "https://x.example/files/My%20File.pdf?v=2#p", "My%20File.pdf"},
        ChoiceCase{"/home/u/Downloads/", "https://x.example/a/b.txt", "b.txt"},
        ChoiceCase{"/", "https://x.example/a/b.txt", "b.txt"},
        ChoiceCase{"/home/u/..", "https://x.example/a/b.txt", "b.txt"},
        ChoiceCase{".", "https://x.example/a/b.txt", "b.txt"},
        ChoiceCase{"", "https://x.example/" + segment_119, segment_119},
        ChoiceCase{"", "https://x.example/" + segment_120, "Plenora download"},
        ChoiceCase{"", "https://x.example/dir/", "Plenora download"},
        ChoiceCase{"", "https://x.example", "Plenora download"},
        ChoiceCase{"", "blob:https://x.example/0b5e6a3c", "Plenora download"},
        ChoiceCase{"", "data:text/plain,hello", "Plenora download"},
        ChoiceCase{"", std::nullopt, "Plenora download"}));

// A plain TEST, since the input cannot be written as the UTF-8 string that ChoiceCase holds. Each
// platform builds a path that its native encoding allows but that has no valid UTF-8 form.
TEST(NameChoice, ProposalThatIsNotTextBecomesText) {
#ifdef _WIN32
    // An unpaired surrogate in a UTF-16 path.
    const std::filesystem::path proposed(std::wstring(L"C:\\d\\caf") + wchar_t(0xD800) + L".txt");
#else
    // Bytes that are not UTF-8 in a POSIX path.
    const std::filesystem::path proposed("/d/caf\xE9.txt");
#endif
    // One replacement character is expected on both platforms: 0xE9 opens a three-byte sequence,
    // but the dot after it cannot continue one, so only that byte is replaced.
    EXPECT_EQ(choose_download_name(proposed, std::nullopt), "caf\uFFFD.txt");
}

// Views are enough here because the rows are built from literals, which live as long as the
// program.
struct PlainCase {
    std::string_view name;
    std::string_view posix;
    std::string_view windows;
};

// Escaped because some rows hold NUL and control characters that would garble the test output.
void PrintTo(const PlainCase& c, std::ostream* os) { *os << escaped(c.name); }

class PlainNames : public ::testing::TestWithParam<PlainCase> {};

// Both rule sets run on any platform, as the rules are an argument and not a build setting.
TEST_P(PlainNames, AreOneHarmlessFileName) {
    const PlainCase& c = GetParam();
    EXPECT_EQ(plain_file_name(c.name, NameRules::Posix), c.posix) << c.name;
    EXPECT_EQ(plain_file_name(c.name, NameRules::Windows), c.windows) << c.name;
}

using namespace std::string_view_literals;

// Replacement goes by character, not byte: U+0085 is two bytes in UTF-8 yet becomes one
// underscore. Dots survive inside "../../.bashrc" once its slashes are gone, but a name of dots
// alone is replaced dot by dot. On Windows each character of a trailing run counts, so " . ."
// gives four underscores. Device names match the part before the first dot, whatever its case,
// which is why "Nul.tar.gz" gets a prefix and "CONSOLE.txt" does not. The sv suffix keeps the text
// after the embedded NUL.
INSTANTIATE_TEST_SUITE_P(
    Names, PlainNames,
    ::testing::Values(
        // Ordinary names pass unchanged.
        PlainCase{"report.pdf", "report.pdf", "report.pdf"},
        PlainCase{"Plenora download", "Plenora download", "Plenora download"},
        PlainCase{".env", ".env", ".env"},
        PlainCase{"\u00DCber \u6587\u4EF6 \U0001F600.txt", "\u00DCber \u6587\u4EF6 \U0001F600.txt",
                  "\u00DCber \u6587\u4EF6 \U0001F600.txt"},
        PlainCase{"CONSOLE.txt", "CONSOLE.txt", "CONSOLE.txt"},
        PlainCase{"COM10", "COM10", "COM10"},
        // Separators, NUL and control characters.
        PlainCase{"../../.bashrc", ".._.._.bashrc", ".._.._.bashrc"},
        PlainCase{"a\\b.txt", "a\\b.txt", "a_b.txt"},
        PlainCase{"nul\0byte"sv, "nul_byte", "nul_byte"},
        PlainCase{"line\nbreak\x7F\u0085.txt", "line_break__.txt", "line_break__.txt"},
        PlainCase{".", "_", "_"}, PlainCase{"..", "__", "__"}, PlainCase{"", "_", "_"},
        // Windows only: reserved characters, trailing dots and spaces, device names.
        PlainCase{"a<b>c:d\"e|f?g*h", "a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
        PlainCase{"notes.", "notes.", "notes_"}, PlainCase{"name . .", "name . .", "name____"},
        PlainCase{"CON", "CON", "_CON"}, PlainCase{"con.txt", "con.txt", "_con.txt"},
        PlainCase{"Nul.tar.gz", "Nul.tar.gz", "_Nul.tar.gz"},
        PlainCase{"AUX .log", "AUX .log", "_AUX .log"}, PlainCase{"com1", "com1", "_com1"},
        PlainCase{"LPT9.doc", "LPT9.doc", "_LPT9.doc"},
        PlainCase{"COM\u00B2", "COM\u00B2", "_COM\u00B2"},
        PlainCase{"CONOUT$", "CONOUT$", "_CONOUT$"}));

TEST(PlainNames, MalformedUtf8BecomesReplacementCharacters) {
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    EXPECT_EQ(plain_file_name("a\xFF"
                              "b",
                              NameRules::Posix),
              "a\uFFFDb");
}

}  // namespace
}  // namespace plenora::host
