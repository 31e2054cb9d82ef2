#include "host/shell_escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plenora::host {
namespace {

TEST(ShellEscape, LeavesNothingThatEndsTheArgumentOrStartsAnother) {
    const struct {
        std::string_view url;
        std::string_view text;
    } cases[] = {
        {"mailto:someone@example.com?subject=Hi%20there#x",
         "mailto:someone@example.com?subject=Hi%20there#x"},
        // CVE-2018-1000006's shape: quotes and spaces add arguments to "app.exe" "%1".
        {"zoommtg:\" --gpu-launcher=\"cmd /c calc\" \"",
         "zoommtg:%22%20--gpu-launcher=%22cmd%20/c%20calc%22%20%22"},
        {"x:a\tb\nc\rd\x7F", "x:a%09b%0Ac%0Dd%7F"},
        {"x:<a>\\b^c`d{e|f}g", "x:%3Ca%3E%5Cb%5Ec%60d%7Be%7Cf%7Dg"},
        // A % keeps an escape it starts, and is escaped itself otherwise.
        {"x:%41%4a%4G%%z%", "x:%41%4a%254G%25%25z%25"},
        {"x:100%", "x:100%25"},
        // UTF-8, byte by byte.
        {"mailto:gr\u00FC\u00DFe@example.com", "mailto:gr%C3%BC%C3%9Fe@example.com"},
        {"x:\u202Ecod.exe", "x:%E2%80%AEcod.exe"},
        // What cmd.exe and most parsers leave alone stays as it is.
        {"x:a&b=c;d'e(f)!g*h~i[j]k,l$m+n@o", "x:a&b=c;d'e(f)!g*h~i[j]k,l$m+n@o"},
        {"ms-settings:privacy-webcam", "ms-settings:privacy-webcam"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url));
        const auto text = escape_for_shell(c.url);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
    }
}

TEST(ShellEscape, RefusesWhatCannotBeMadeSafe) {
    // Not led by a scheme: a handler could read it as a switch or a path.
    for (std::string_view url : {"", "-x:y", "/c calc", "\"x:y", "1x:y", "x", "x y:z"})
        EXPECT_FALSE(escape_for_shell(url).has_value()) << url;
    const std::string longest = "x:" + std::string(kLongestShellUrl - 2, 'a');
    EXPECT_EQ(escape_for_shell(longest), longest);
    EXPECT_FALSE(escape_for_shell(longest + "a").has_value());
    // The limit is on what the shell gets, after escaping.
    EXPECT_FALSE(escape_for_shell("x:" + std::string(kLongestShellUrl / 3, ' ')).has_value());
}

}  // namespace
}  // namespace plenora::host
