#include "policy/navigation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.hpp"

namespace plenora::policy {
namespace {

using host::NavigationDecision;
using testing::parse_url;

constexpr std::string_view app_scheme = "plenora-app";

struct NavigationCase {
    std::string_view url;
    NavigationDecision decision;
    std::string_view handed_over;  // what the system receives; empty for nothing
};

void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.url; }

class NavigationTable : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationTable, DecidesByExactSchemeAndHandsTheRestToTheSystem) {
    const NavigationCase& c = GetParam();
    std::vector<std::string> opened;
    const SystemOpen open = [&](std::string_view href) { opened.emplace_back(href); };

    EXPECT_EQ(decide_navigation(parse_url(c.url), app_scheme, open), c.decision) << c.url;
    if (c.handed_over.empty())
        EXPECT_TRUE(opened.empty()) << c.url;
    else
        EXPECT_EQ(opened, std::vector<std::string>{std::string(c.handed_over)}) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, NavigationTable,
    ::testing::Values(
        NavigationCase{"https://plenora.com/", NavigationDecision::Proceed, ""},
        NavigationCase{"https://example.org/any/page?q=1#top", NavigationDecision::Proceed, ""},
        NavigationCase{"http://example.org/", NavigationDecision::Proceed, ""},
        // The parser lowers scheme and host, so capitals arrive as the lower-case form.
        NavigationCase{"HTTPS://EXAMPLE.ORG/Path", NavigationDecision::Proceed, ""},
        NavigationCase{"about:blank", NavigationDecision::Proceed, ""},
        NavigationCase{"blob:https://plenora.com/0b5e6a3c-1f7e-4d8e-9d2c-6e0a9f1b2c3d",
                       NavigationDecision::Proceed, ""},
        NavigationCase{"data:text/html,<p>hi</p>", NavigationDecision::Proceed, ""},
        NavigationCase{"asset://localhost/etc/passwd", NavigationDecision::Proceed, ""},
        NavigationCase{"plenora-app://localhost/index.html", NavigationDecision::Proceed, ""},
        // Only whole schemes match.
        NavigationCase{"https2://example.org/", NavigationDecision::Cancel,
                       "https2://example.org/"},
        NavigationCase{"datax:text/plain,x", NavigationDecision::Cancel, "datax:text/plain,x"},
        NavigationCase{"plenora-apps://x/", NavigationDecision::Cancel, "plenora-apps://x/"},
        NavigationCase{"mailto:someone@example.org?subject=Hi", NavigationDecision::Cancel,
                       "mailto:someone@example.org?subject=Hi"},
        NavigationCase{"MAILTO:Someone@Example.org", NavigationDecision::Cancel,
                       "mailto:Someone@Example.org"},
        NavigationCase{"tel:+441234567890", NavigationDecision::Cancel, "tel:+441234567890"},
        NavigationCase{"zoommtg://zoom.us/join?confno=1#x", NavigationDecision::Cancel,
                       "zoommtg://zoom.us/join?confno=1#x"},
        // File and share addresses are cancelled and never reach the system.
        NavigationCase{"file:///usr/bin/xterm", NavigationDecision::Cancel, ""},
        NavigationCase{"FILE://server/share/run.desktop", NavigationDecision::Cancel, ""},
        NavigationCase{"smb://attacker.example/share/run.exe", NavigationDecision::Cancel, ""},
        NavigationCase{"nfs://attacker.example/export/run", NavigationDecision::Cancel, ""},
        // Drive letters, and handlers that start code or search shares: cancelled, never
        // handed over, capitals folded by the parser.
        NavigationCase{"c:/Windows/System32/calc.exe", NavigationDecision::Cancel, ""},
        NavigationCase{"c:/x.exe", NavigationDecision::Cancel, ""},
        NavigationCase{"D:\\x", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-msdt:/id PCWDiagnostic /skip force", NavigationDecision::Cancel, ""},
        NavigationCase{"MS-MSDT:/id", NavigationDecision::Cancel, ""},
        NavigationCase{"search-ms:query=x&crumb=location:\\\\attacker.example\\s",
                       NavigationDecision::Cancel, ""},
        NavigationCase{"search:query=x", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-appinstaller:?source=https://attacker.example/x.appx",
                       NavigationDecision::Cancel, ""},
        NavigationCase{"ms-officecmd:{}", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-word:ofe|u|https://attacker.example/d.docx", NavigationDecision::Cancel,
                       ""},
        NavigationCase{"Ms-Excel:ofv|u|https://x.example/a.xlsx", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-powerpoint:x", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-visio:x", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-access:x", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-project:x", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-publisher:x", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-infopath:x", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-cxh:x", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-cxh-full:x", NavigationDecision::Cancel, ""},
        NavigationCase{"hcp://services/search?query=x", NavigationDecision::Cancel, ""},
        NavigationCase{"its:x.chm::/a.htm", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-its:x.chm::/a.htm", NavigationDecision::Cancel, ""},
        NavigationCase{"mk:@MSITStore:x.chm::/a.htm", NavigationDecision::Cancel, ""},
        NavigationCase{"shell:startup", NavigationDecision::Cancel, ""},
        NavigationCase{"vbscript:msgbox(1)", NavigationDecision::Cancel, ""},
        NavigationCase{"javascript:alert(1)", NavigationDecision::Cancel, ""},
        NavigationCase{"jnlp://attacker.example/app.jnlp", NavigationDecision::Cancel, ""},
        NavigationCase{"JNLPS://attacker.example/app.jnlp", NavigationDecision::Cancel, ""},
        // Neighbours of refused schemes and ordinary applications' schemes still go.
        NavigationCase{"msteams:/l/meetup-join/x", NavigationDecision::Cancel,
                       "msteams:/l/meetup-join/x"},
        NavigationCase{"ms-settings:display", NavigationDecision::Cancel, "ms-settings:display"},
        NavigationCase{"slack://open", NavigationDecision::Cancel, "slack://open"},
        NavigationCase{"cc:x", NavigationDecision::Cancel, "cc:x"}));

TEST(Navigation, WithoutAppContentSchemeOnlyTheFixedListProceeds) {
    EXPECT_TRUE(stays_in_app("https", ""));
    EXPECT_FALSE(stays_in_app("", ""));
    EXPECT_FALSE(stays_in_app("plenora-app", ""));
}

TEST(Navigation, HandlerAsksTheSystemForEveryCancelledNavigation) {
    std::vector<std::string> opened;
    const auto handler = make_navigation_handler(
        std::string(app_scheme), [&](std::string_view href) { opened.emplace_back(href); });
    EXPECT_EQ(handler(parse_url("tel:1")), NavigationDecision::Cancel);
    EXPECT_EQ(handler(parse_url("https://example.org/")), NavigationDecision::Proceed);
    EXPECT_EQ(handler(parse_url("tel:1")), NavigationDecision::Cancel);
    EXPECT_EQ(opened, (std::vector<std::string>{"tel:1", "tel:1"}));
}

TEST(HandOff, WithheldSchemesNeverReachTheSystemWhileTheirNeighboursDo) {
    int calls = 0;
    const SystemOpen open = [&](std::string_view) { ++calls; };
    EXPECT_EQ(hand_off(parse_url("file:///etc/passwd"), open), HandOff::Withheld);
    EXPECT_EQ(hand_off(parse_url("smb://host/share"), open), HandOff::Withheld);
    EXPECT_EQ(hand_off(parse_url("nfs://host/export"), open), HandOff::Withheld);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(hand_off(parse_url("files://host/x"), open), HandOff::Passed);
    EXPECT_EQ(hand_off(parse_url("smbx://host/x"), open), HandOff::Passed);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace plenora::policy
