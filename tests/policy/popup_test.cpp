/*
 * These tests cover a page's request for a new window: it gets an app window, goes to the system,
 * or is refused. A route is first chosen from the address alone, and the answer then also weighs
 * which page asked and whether the user clicked. Windows that are built take their labels from a
 * counter, and refused requests must leave that counter untouched unless a build was tried. The
 * popup rig supplies a build function that can fail on chosen labels and reuses the hand-off rig
 * for the system and the user. The last test runs the same path through the real handler and its
 * process-wide counter.
 */
#include "policy/popup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.hpp"

namespace plenora::policy {
namespace {

using host::Gesture;
using host::HandOffAnswer;
using testing::FakeAppCore;
using testing::HandOffRig;
using testing::parse_url;

const TrustedHosts trusted = trusted_hosts("plenora.com");
// The tests that answer a whole request use these origins, while the route table needs just the
// host list above. Both derive from the same domain and have to change together.
const ServiceOrigins service = service_origins("plenora.com", "plenora-app://localhost/");
constexpr std::string_view home = "https://plenora.com/";

TEST(Popup, TrustedHostsAreTheDomainAndThreeSubdomains) {
    EXPECT_EQ(trusted, (TrustedHosts{"plenora.com", "www.plenora.com", "agent.plenora.com",
                                     "download.plenora.com"}));
}

struct RouteCase {
    std::string_view url;
    PopupRoute route;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.url; }

class PopupTable : public ::testing::TestWithParam<RouteCase> {};

// The route knows nothing of the asker or a gesture. A blob address is routed to an app window
// here, yet another site's page asking for one is refused further down.
TEST_P(PopupTable, TakesTheFirstMatchingRow) {
    EXPECT_EQ(route_popup(parse_url(GetParam().url), trusted), GetParam().route) << GetParam().url;
}

// The order of the rows matters: https to a trusted host is settled in row 1 before row 3 would
// send it to the browser. The host must match exactly, so a trailing dot or an extra subdomain
// falls through, while port and user name play no part. A trusted host does not help other
// schemes: http goes to the browser, and ftp or zoommtg to the same domain end in row 4.
INSTANTIATE_TEST_SUITE_P(Rows, PopupTable,
                         ::testing::Values(
                             // Row 1: https to a trusted host, whatever else the URL carries.
                             RouteCase{"https://plenora.com/", PopupRoute::AppWindow},
                             RouteCase{"https://www.plenora.com/a", PopupRoute::AppWindow},
                             RouteCase{"https://agent.plenora.com/chat?x=1", PopupRoute::AppWindow},
                             RouteCase{"https://download.plenora.com/f#frag",
                                       PopupRoute::AppWindow},
                             RouteCase{"https://plenora.com:8443/", PopupRoute::AppWindow},
                             RouteCase{"https://user:pw@plenora.com/", PopupRoute::AppWindow},
                             RouteCase{"HTTPS://AGENT.Plenora.COM/", PopupRoute::AppWindow},
                             // Not trusted: falls through to the system's browser.
                             RouteCase{"https://plenora.com./", PopupRoute::HandOff},
                             RouteCase{"https://mail.plenora.com/", PopupRoute::HandOff},
                             RouteCase{"https://agent.www.plenora.com/", PopupRoute::HandOff},
                             RouteCase{"https://plenora.com.evil.example/", PopupRoute::HandOff},
                             RouteCase{"https://evilplenora.com/", PopupRoute::HandOff},
                             RouteCase{"https://example.org/", PopupRoute::HandOff},
                             RouteCase{"http://plenora.com/", PopupRoute::HandOff},
                             RouteCase{"http://agent.plenora.com/", PopupRoute::HandOff},
                             // Row 2: local documents, whoever made them.
                             RouteCase{"about:blank", PopupRoute::AppWindow},
                             RouteCase{"blob:https://example.org/0b5e6a3c", PopupRoute::AppWindow},
                             RouteCase{"data:text/plain,hello", PopupRoute::AppWindow},
                             // Row 3 without a host test.
                             RouteCase{"mailto:someone@example.org", PopupRoute::HandOff},
                             RouteCase{"tel:+441234567890", PopupRoute::HandOff},
                             // Row 4.
                             RouteCase{"file:///etc/passwd", PopupRoute::Nothing},
                             RouteCase{"ftp://plenora.com/file", PopupRoute::Nothing},
                             RouteCase{"zoommtg://plenora.com/", PopupRoute::Nothing},
                             RouteCase{"javascript:alert(1)", PopupRoute::Nothing}));

TEST(Popup, LabelsAreDecimalWithoutLeadingZeros) {
    EXPECT_EQ(popup_label(1), "window-1");
    EXPECT_EQ(popup_label(10), "window-10");
    // This is the largest 64-bit unsigned value; a label made through a signed or narrower type
    // would come out wrong.
    EXPECT_EQ(popup_label(18446744073709551615u), "window-18446744073709551615");
}

TEST(Popup, OptionsAreABlankWindowWithOnlyTheTitleFollower) {
    // The request asks for 400 by 300 at 40, -20. The position is honoured, negative value
    // included, but the size is replaced by the fixed 1100 by 800. The opener wraps an arbitrary
    // shared pointer, enough to see that the same environment is passed along.
    host::PopupRequest request{parse_url("https://agent.plenora.com/"),
                                   host::LogicalPosition{40, -20}, host::LogicalSize{400, 300},
                                   host::Opener(std::make_shared<int>(7))};
    const host::WindowOptions options = popup_window_options("window-3", request);

    EXPECT_EQ(options.label, "window-3");
    EXPECT_EQ(options.first_page_kind, host::FirstPage::External);
    // The window starts blank; the requested address does not appear in the options.
    EXPECT_EQ(options.first_page, "about:blank");
    EXPECT_EQ(options.title, "Plenora");
    EXPECT_EQ(options.inner_size, (host::LogicalSize{1100, 800}));
    EXPECT_EQ(options.position, (host::LogicalPosition{40, -20}));
    ASSERT_TRUE(options.opener.has_value());
    EXPECT_EQ(options.opener->environment(), request.opener.environment());
    EXPECT_FALSE(options.min_inner_size.has_value());
    EXPECT_TRUE(options.document_start_scripts.empty());
    // The three empty hooks show that the options come without navigation, popup and download
    // rules of their own. Whoever adds one to popup windows has to change these expectations too.
    EXPECT_FALSE(options.on_navigation);
    EXPECT_FALSE(options.on_popup);
    EXPECT_FALSE(options.on_download);
    EXPECT_TRUE(options.on_document_title);
}

TEST(Popup, OptionsWithoutRequestedPositionLeavePlacementToTheHost) {
    host::PopupRequest request{parse_url("about:blank"), std::nullopt, std::nullopt, {}};
    const host::WindowOptions options = popup_window_options("window-1", request);
    EXPECT_FALSE(options.position.has_value());
    EXPECT_EQ(options.inner_size, (host::LogicalSize{1100, 800}));
}

// Drives answer_popup over a counter that starts at zero, like the process's;
// the service's home page asks unless told otherwise.
struct PopupRig {
    PopupCounter counter{0};
    std::vector<std::string> built;
    std::vector<std::string> failing;
    HandOffRig system;
    // An alias that lets tests read the hand-offs directly from this rig. It is bound to the
    // member above, so it has to be declared after it.
    std::vector<std::string>& opened = system.opened;

    // The defaults describe a service page asking without a click. Passing nullopt as the document
    // leaves the initiator unset.
    host::PopupResponse ask(std::string_view url,
                                std::optional<std::string_view> document = home,
                                Gesture gesture = Gesture::None) {
        const BuildWindow build = [&](host::WindowOptions options) -> host::Result<host::Window> {
            // The label is recorded before the failure check, so the list shows attempts and not
            // successes.
            built.push_back(options.label);
            for (const auto& label : failing)
                if (label == options.label) return host::fail("no window");
            return host::Window(std::make_shared<testing::FakeWindowCore>(options.label));
        };
        host::PopupRequest request{parse_url(url), {}, {}, {}};
        if (document) request.initiator = parse_url(*document);
        request.gesture = gesture;
        return answer_popup(request, service, counter, build, system.seams());
    }
};

// The number is spent when the build is tried. With window-3 failing, the fourth request gets
// window-4 and the failed label is not used again, so four requests leave the counter at 4.
TEST(Popup, FailedBuildUsesUpItsNumberAndRefuses) {
    PopupRig rig;
    rig.failing = {"window-3"};

    for (int i = 1; i <= 4; ++i) {
        const auto response = rig.ask("https://agent.plenora.com/");
        if (i == 3) {
            EXPECT_EQ(response.answer, host::PopupAnswer::Refuse);
            EXPECT_FALSE(response.target.has_value());
        } else {
            EXPECT_EQ(response.answer, host::PopupAnswer::Target);
            // Must be an ASSERT, since the next line reads through the optional.
            ASSERT_TRUE(response.target.has_value());
            EXPECT_EQ(response.target->label(), "window-" + std::to_string(i));
        }
    }
    EXPECT_EQ(rig.built,
              (std::vector<std::string>{"window-1", "window-2", "window-3", "window-4"}));
    EXPECT_EQ(rig.counter.load(), 4u);
}

TEST(Popup, OnlyWindowRowsTakeANumberAndOnlyRowThreeHandsOver) {
    PopupRig rig;
    EXPECT_EQ(rig.ask("https://example.org/x?y#z").answer, host::PopupAnswer::Refuse);
    EXPECT_EQ(rig.ask("http://plenora.com/").answer, host::PopupAnswer::Refuse);
    EXPECT_EQ(rig.ask("mailto:a@example.org").answer, host::PopupAnswer::Refuse);
    EXPECT_EQ(rig.ask("file:///etc/passwd").answer, host::PopupAnswer::Refuse);
    EXPECT_EQ(rig.ask("ftp://example.org/").answer, host::PopupAnswer::Refuse);
    // The refusals look alike to the caller, so this list is what tells them apart: the two web
    // addresses and the mailto link went to the system, while file and ftp were dropped.
    EXPECT_EQ(rig.opened,
              (std::vector<std::string>{"https://example.org/x?y#z", "http://plenora.com/",
                                        "mailto:a@example.org"}));
    EXPECT_TRUE(rig.built.empty());
    EXPECT_EQ(rig.counter.load(), 0u);

    // Five refused requests came before, yet this window is number 1, which confirms that they
    // used up no numbers.
    EXPECT_EQ(rig.ask("about:blank").target->label(), "window-1");
    EXPECT_EQ(rig.ask("data:text/plain,x").target->label(), "window-2");
}

// What another site's pages may open: app windows only for the trusted hosts.
struct OtherSiteCase {
    std::string_view url;
    Gesture gesture;
    // True stands for one build and a Target answer, false for no build at all and a Refuse.
    bool window;
    std::string_view opened;
    std::string_view asked;
};

void PrintTo(const OtherSiteCase& c, std::ostream* os) {
    *os << (c.gesture == Gesture::User ? "clicked " : "") << c.url;
}

class OtherSitePopups : public ::testing::TestWithParam<OtherSiteCase> {};

// Uses a fresh rig per row, so consent from one row cannot answer the question of another.
TEST_P(OtherSitePopups, GetAWindowOnlyForTheTrustedHostsAndTheRestOnlyFromAGesture) {
    const OtherSiteCase& c = GetParam();
    PopupRig rig;
    const auto response = rig.ask(c.url, "https://example.org/page", c.gesture);
    EXPECT_EQ(response.answer, c.window ? host::PopupAnswer::Target : host::PopupAnswer::Refuse);
    EXPECT_EQ(rig.built.size(), c.window ? 1u : 0u);
    EXPECT_EQ(rig.opened, c.opened.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{std::string(c.opened)});
    EXPECT_EQ(rig.system.asked, c.asked.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{std::string(c.asked)});
}

// Compare the rows in pairs. The trusted host gets its window even without a click, while
// about:blank gets none even with one. A clicked web address goes to the browser without a
// question, but a clicked mailto link has to be confirmed first. The zoommtg row raises no
// question at all, because its route is already Nothing; as a navigation the same scheme would
// have led to one.
INSTANTIATE_TEST_SUITE_P(
    Rows, OtherSitePopups,
    ::testing::Values(
        OtherSiteCase{"https://agent.plenora.com/chat", Gesture::None, true, "", ""},
        OtherSiteCase{"about:blank", Gesture::User, false, "", ""},
        OtherSiteCase{"about:blank", Gesture::None, false, "", ""},
        OtherSiteCase{"data:text/html,<title>Sign in</title>", Gesture::User, false, "", ""},
        OtherSiteCase{"blob:https://example.org/0b5e", Gesture::User, false, "", ""},
        OtherSiteCase{"https://example.org/next", Gesture::None, false, "", ""},
        OtherSiteCase{"https://example.org/next", Gesture::User, false, "https://example.org/next",
                      ""},
        OtherSiteCase{"http://plenora.com/", Gesture::User, false, "http://plenora.com/", ""},
        OtherSiteCase{"mailto:a@example.org", Gesture::None, false, "", ""},
        OtherSiteCase{"mailto:a@example.org", Gesture::User, false, "", "example.org mailto"},
        OtherSiteCase{"zoommtg://zoom.us/", Gesture::User, false, "", ""}));

TEST(Popup, AnotherSitesContactLinkGoesOnceTheUserSaysOpen) {
    PopupRig rig;
    rig.ask("tel:+441234567890", "https://example.org/", Gesture::User);
    EXPECT_TRUE(rig.opened.empty());
    rig.system.answer(HandOffAnswer::Open);
    EXPECT_EQ(rig.opened, std::vector<std::string>{"tel:+441234567890"});
    // A different number from the same site: consent covers the scheme and not the single address,
    // so this one opens at once and the count of questions stays at one.
    rig.ask("tel:+440000000000", "https://example.org/", Gesture::User);
    EXPECT_EQ(rig.opened.back(), "tel:+440000000000");
    EXPECT_EQ(rig.system.asked.size(), 1u);
}

TEST(Popup, HandlerBuildsThroughTheAppWithTheProcessCounter) {
    auto core = std::make_shared<FakeAppCore>();
    HandOffRig system;
    const auto handler = make_popup_handler(host::App(core), service, system.seams());
    // The counter belongs to the process, so other tests or a repeated run may have moved it. The
    // expected labels are therefore worked out from this reading: from 0, window-1 is made to fail
    // and window-2 succeeds.
    const std::uint64_t before = process_popup_counter().load();
    core->failing_labels = {popup_label(before + 1)};
    // The handler takes a full request, so the service page is set as initiator here; without it
    // the blank window and the tel link would not be judged as the service's own.
    const auto from_home = [](std::string_view url) {
        host::PopupRequest request{parse_url(url), {}, {}, {}};
        request.initiator = parse_url(home);
        return request;
    };

    EXPECT_EQ(handler(from_home("https://agent.plenora.com/")).answer, host::PopupAnswer::Refuse);
    const auto second = handler(from_home("about:blank"));
    ASSERT_EQ(second.answer, host::PopupAnswer::Target);
    EXPECT_EQ(second.target->label(), popup_label(before + 2));
    EXPECT_EQ(handler(from_home("tel:123")).answer, host::PopupAnswer::Refuse);

    // Both attempts are listed, the failed one first, so index 1 below is the window that was
    // really built. The tel request added none.
    ASSERT_EQ(core->built.size(), 2u);
    EXPECT_EQ(core->built[1].first_page, "about:blank");
    EXPECT_EQ(system.opened, std::vector<std::string>{"tel:123"});
}

}  // namespace
}  // namespace plenora::policy
