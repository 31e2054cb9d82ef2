/*
 * These tests pin down what happens when a page navigates: the address loads in the app, goes to
 * the system, raises a question to the user, or is dropped. A request joins the target address
 * with the document that asked and the gesture behind it, and the decision function reads it
 * against the shared rules. The rig stands in for the system and the user, recording what was
 * opened and asked and keeping the answers still to be given. Two tables cover single decisions,
 * first by scheme and then by asker. The remaining tests cover what carries over between calls,
 * the handler wrapper and the withheld schemes.
 */
#include "policy/navigation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.hpp"

namespace plenora::policy {
namespace {

using host::Gesture;
using host::HandOffAnswer;
using host::NavigationDecision;
using testing::HandOffRig;
using testing::parse_url;

constexpr std::string_view app_scheme = "plenora-app";

// The two parts answer different questions: the scheme says which addresses load in the app, the
// origins say which documents count as the service's own. The app scheme on another host, as in
// the asker table's elsewhere row, meets the first but not the second.
const NavigationRules rules{std::string(app_scheme),
                            service_origins("plenora.com", "plenora-app://localhost/")};

// Without a document the initiator stays unset, which is how a request from an unknown page looks.
// The gesture defaults to None, so a test has to state a click.
host::NavigationRequest from(std::string_view url, std::optional<std::string_view> document,
                             Gesture gesture = Gesture::None) {
    host::NavigationRequest request{parse_url(url)};
    if (document) request.initiator = parse_url(*document);
    request.gesture = gesture;
    return request;
}

// Cancel with an empty handed_over means the address is dropped silently; Cancel with text means
// it left the app for the system.
struct NavigationCase {
    std::string_view url;
    NavigationDecision decision;
    std::string_view handed_over;  // what the system receives; empty for nothing
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of the
// case type. A failing row is then named by its address.
void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.url; }

class NavigationTable : public ::testing::TestWithParam<NavigationCase> {};

// The service's own pages, without a gesture: everything as it always was.
TEST_P(NavigationTable, DecidesByExactSchemeAndHandsTheRestToTheSystem) {
    const NavigationCase& c = GetParam();
    HandOffRig rig;
    // The asker is a service page with no gesture, so a hand-off goes straight through. That is
    // why the test can demand that no question was asked, whatever the row.
    EXPECT_EQ(decide_navigation(from(c.url, "https://plenora.com/home"), rules, rig.seams()),
              c.decision)
        << c.url;
    EXPECT_TRUE(rig.asked.empty()) << c.url;
    // Comparing the whole list, not just its last entry, also catches an address that is handed
    // over twice.
    if (c.handed_over.empty())
        EXPECT_TRUE(rig.opened.empty()) << c.url;
    else
        EXPECT_EQ(rig.opened, std::vector<std::string>{std::string(c.handed_over)}) << c.url;
}

// Rows that reach the system expect the parsed form of the address, not the typed one: the
// upper-case MAILTO row arrives with a lower-case scheme, but the capitals after the colon remain.
// Near misses such as https2, datax and plenora-apps guard against prefix matching, which would
// let them load in the app. When a scheme is added to the refused ones, add a row for it here, and
// keep a neighbour that still goes, as msteams does beside the refused ms- schemes.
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
        // Help and resource viewers, old browser and reader hand-offs, and what
        // mounts, browses or installs local things.
        NavigationCase{"res://shdoclc.dll/x", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-help://x", NavigationDecision::Cancel, ""},
        NavigationCase{"help:x", NavigationDecision::Cancel, ""},
        NavigationCase{"ie.http://attacker.example/", NavigationDecision::Cancel, ""},
        NavigationCase{"vnd.ms.radio:x", NavigationDecision::Cancel, ""},
        NavigationCase{"news:comp.lang.c", NavigationDecision::Cancel, ""},
        NavigationCase{"nntp://news.example/x", NavigationDecision::Cancel, ""},
        NavigationCase{"snews://news.example/x", NavigationDecision::Cancel, ""},
        NavigationCase{"ldap://attacker.example/", NavigationDecision::Cancel, ""},
        NavigationCase{"ldaps://attacker.example/", NavigationDecision::Cancel, ""},
        NavigationCase{"microsoft-edge:https://attacker.example/", NavigationDecision::Cancel, ""},
        NavigationCase{"ms-spd:x", NavigationDecision::Cancel, ""},
        NavigationCase{"view-source:https://plenora.com/", NavigationDecision::Cancel, ""},
        NavigationCase{"afp://attacker.example/share", NavigationDecision::Cancel, ""},
        NavigationCase{"disk:x", NavigationDecision::Cancel, ""},
        NavigationCase{"disks:x", NavigationDecision::Cancel, ""},
        NavigationCase{"ghelp:///proc/self/cwd/Downloads", NavigationDecision::Cancel, ""},
        NavigationCase{"man:ls", NavigationDecision::Cancel, ""},
        NavigationCase{"info:coreutils", NavigationDecision::Cancel, ""},
        NavigationCase{"sftp://attacker.example/x", NavigationDecision::Cancel, ""},
        NavigationCase{"ftp://attacker.example/x", NavigationDecision::Cancel, ""},
        NavigationCase{"dav://attacker.example/x", NavigationDecision::Cancel, ""},
        NavigationCase{"davs://attacker.example/x", NavigationDecision::Cancel, ""},
        NavigationCase{"ssh://attacker.example/", NavigationDecision::Cancel, ""},
        NavigationCase{"apt:sl", NavigationDecision::Cancel, ""},
        NavigationCase{"appstream://org.example.App", NavigationDecision::Cancel, ""},
        // Neighbours of refused schemes and ordinary applications' schemes still go.
        NavigationCase{"msteams:/l/meetup-join/x", NavigationDecision::Cancel,
                       "msteams:/l/meetup-join/x"},
        NavigationCase{"ms-settings:display", NavigationDecision::Cancel, "ms-settings:display"},
        NavigationCase{"slack://open", NavigationDecision::Cancel, "slack://open"},
        NavigationCase{"cc:x", NavigationDecision::Cancel, "cc:x"}));

// Who asks, with or without the user's gesture, for a refused scheme, a
// handed one, and a web address.
struct AskerCase {
    // Holds nullopt for a request whose initiator is unset. That differs from about:blank, which
    // is a known document without a site, though both are refused a hand-off below.
    std::optional<std::string_view> document;
    Gesture gesture;
    std::string_view url;
    std::string_view opened;  // at once, without a question
    std::string_view asked;   // "<site> <scheme>", or empty
};

// Prints asker, gesture and address together, since many rows share the same address and differ in
// just the other two.
void PrintTo(const AskerCase& c, std::ostream* os) {
    *os << c.document.value_or("(unknown)") << (c.gesture == Gesture::User ? " clicked " : " ")
        << c.url;
}

class NavigationAskers : public ::testing::TestWithParam<AskerCase> {};

TEST_P(NavigationAskers, OtherSitesHandOverOnlyFromAGestureAndWithTheUsersOpen) {
    const AskerCase& c = GetParam();
    HandOffRig rig;
    const auto decision = decide_navigation(from(c.url, c.document, c.gesture), rules, rig.seams());
    // The expected decision follows from the target's scheme alone, because asker and gesture
    // affect the hand-off and not whether the page loads. The prefix test covers both http and
    // https; a row with a scheme like https2 would wrongly be expected to proceed, so such a case
    // belongs in the first table.
    EXPECT_EQ(decision, parse_url(c.url).scheme().starts_with("http") ? NavigationDecision::Proceed
                                                                      : NavigationDecision::Cancel);
    // Both lists are compared in full, so a row with two empty texts asserts that the request was
    // dropped without a trace: nothing opened and nobody asked.
    EXPECT_EQ(rig.opened, c.opened.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{std::string(c.opened)});
    EXPECT_EQ(rig.asked, c.asked.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{std::string(c.asked)});
}

// Used as the target and again as the expected hand-over, which shows that query and all arrive
// unchanged.
constexpr std::string_view zoom = "zoommtg://zoom.us/join?confno=1";

// The question names host and port but not the scheme of the asking page: example.org on port 8443
// is shown with its port, while the http page on the service's domain shows the bare host. That
// page is asked about because its origin is not the https one. A blob document counts as the
// origin inside its address, so one made by the service is handed over unasked and one made by
// example.org leads to a question. A refused scheme such as ms-msdt or ghelp opens nothing and
// asks nothing, even with a click from the service.
INSTANTIATE_TEST_SUITE_P(
    Documents, NavigationAskers,
    ::testing::Values(
        // The service's pages (any port, every trusted host, the local origin):
        // handed over unasked, gesture or not.
        AskerCase{"https://plenora.com/", Gesture::None, zoom, zoom, ""},
        AskerCase{"https://agent.plenora.com:8443/x", Gesture::None, zoom, zoom, ""},
        AskerCase{"https://download.plenora.com/", Gesture::User, "mailto:a@b.example",
                  "mailto:a@b.example", ""},
        AskerCase{"plenora-app://localhost/index.html", Gesture::None, "tel:1", "tel:1", ""},
        AskerCase{"blob:https://www.plenora.com/0b5e", Gesture::None, zoom, zoom, ""},
        AskerCase{"https://plenora.com/", Gesture::User, "ms-msdt:/id x", "", ""},
        // Any other document: nothing without a gesture, a question with one.
        AskerCase{"https://example.org/", Gesture::None, zoom, "", ""},
        AskerCase{"https://example.org/", Gesture::User, zoom, "", "example.org zoommtg"},
        AskerCase{"https://example.org:8443/a", Gesture::User, "tel:1", "", "example.org:8443 tel"},
        AskerCase{"http://plenora.com/", Gesture::User, "mailto:a@b.example", "",
                  "plenora.com mailto"},
        AskerCase{"https://plenora.com./", Gesture::None, zoom, "", ""},
        AskerCase{"https://evil.plenora.com/", Gesture::User, zoom, "", "evil.plenora.com zoommtg"},
        AskerCase{"blob:https://example.org/0b5e", Gesture::User, zoom, "", "example.org zoommtg"},
        AskerCase{"plenora-app://elsewhere/", Gesture::User, zoom, "", ""},
        AskerCase{"https://example.org/", Gesture::User, "ghelp:///etc", "", ""},
        AskerCase{"https://example.org/", Gesture::User, "sftp://host/x", "", ""},
        // A document with no site to name or keep an answer for.
        AskerCase{"data:text/html,<a>", Gesture::User, zoom, "", ""},
        AskerCase{"about:blank", Gesture::User, zoom, "", ""},
        AskerCase{std::nullopt, Gesture::User, zoom, "", ""},
        // Web addresses load in the app whoever asks.
        AskerCase{"https://example.org/", Gesture::None, "https://example.org/next", "", ""},
        AskerCase{std::nullopt, Gesture::None, "http://example.org/", "", ""}));

// Follows one rig through a series of clicks, so the steps depend on their order: a question left
// unanswered would swallow the ones after it, and the expected lists grow from step to step.
TEST(NavigationConsent, AnOpenHoldsForThatSiteAndSchemeForTheRun) {
    HandOffRig rig;
    const auto ask = [&](std::string_view url, std::string_view site) {
        // The seams are made anew for each call, yet an answer is remembered, because they carry a
        // pointer to the consent object that lives in the rig.
        return decide_navigation(from(url, site, Gesture::User), rules, rig.seams());
    };
    // The added parameter makes this address differ from the plain one, so the check after the
    // answer proves that the very address clicked is opened.
    const std::string first = std::string(zoom) + "&n=1";

    // The navigation is cancelled at once and does not wait for the user. The address goes out
    // later, when the stored answer callback runs.
    EXPECT_EQ(ask(first, "https://example.org/a"), NavigationDecision::Cancel);
    EXPECT_TRUE(rig.opened.empty()) << "nothing goes before the answer";
    // While the question is up, what else pages ask is dropped, not queued.
    ask("tel:1", "https://other.test/");
    // The list lacks the tel link from the other site, which was asked for while the first
    // question was still open.
    EXPECT_EQ(rig.asked, (std::vector<std::string>{"example.org zoommtg"}));
    // Runs the callback kept since the first click. It opens that address and records the consent
    // which the next click relies on.
    rig.answer(HandOffAnswer::Open);
    EXPECT_EQ(rig.opened, std::vector<std::string>{first});

    // Another address of the same scheme from the same site goes unasked...
    ask("zoommtg://zoom.us/join?confno=2", "https://example.org/b");
    EXPECT_EQ(rig.opened.back(), "zoommtg://zoom.us/join?confno=2");
    // ...but never without a gesture.
    decide_navigation(from("zoommtg://zoom.us/join?confno=3", "https://example.org/"), rules,
                      rig.seams());
    // Still two: the address with confno=3 was dropped even though this site and scheme already
    // have the user's consent.
    EXPECT_EQ(rig.opened.size(), 2u);

    // Another scheme, or another site (origin: scheme and port count), is asked anew.
    ask("msteams:/l/x", "https://example.org/");
    // The answer also clears the way for the next question. Without it the http page's request
    // below would be dropped as the tel link was.
    rig.answer(HandOffAnswer::Cancel);
    ask(zoom, "http://example.org/");
    rig.answer(HandOffAnswer::Cancel);
    // The first and third entries read the same but come from different origins, https and http.
    // Consent given to the first did not cover the third.
    EXPECT_EQ(rig.asked, (std::vector<std::string>{"example.org zoommtg", "example.org msteams",
                                                   "example.org zoommtg"}));
    // Neither Cancel opened anything, so the count stays where the two consented addresses left
    // it.
    EXPECT_EQ(rig.opened.size(), 2u);
    // A Cancel is not remembered: the next click asks again.
    ask("msteams:/l/y", "https://example.org/");
    // The same site and scheme were cancelled two questions ago, yet this click raises a fourth
    // question instead of being refused silently.
    EXPECT_EQ(rig.asked.size(), 4u);
}

TEST(Navigation, WithoutAppContentSchemeOnlyTheFixedListProceeds) {
    EXPECT_TRUE(stays_in_app("https", ""));
    // With no app scheme configured, an empty scheme equals the empty setting. A plain comparison
    // of the two would let it stay in the app, so the empty value must not count as a match.
    EXPECT_FALSE(stays_in_app("", ""));
    EXPECT_FALSE(stays_in_app("plenora-app", ""));
}

// One handler serves several requests. Its seams point back into the rig, so the rig has to
// outlive it; here it is declared first.
TEST(Navigation, HandlerAsksTheSystemForEveryCancelledNavigation) {
    HandOffRig rig;
    const auto handler = make_navigation_handler(rules, rig.seams());
    EXPECT_EQ(handler(from("tel:1", "https://plenora.com/")), NavigationDecision::Cancel);
    EXPECT_EQ(handler(from("https://example.org/", "https://plenora.com/")),
              NavigationDecision::Proceed);
    EXPECT_EQ(handler(from("tel:1", "https://plenora.com/")), NavigationDecision::Cancel);
    // The repeated tel link appears twice, so equal addresses are not merged, and the https page
    // between them left no entry.
    EXPECT_EQ(rig.opened, (std::vector<std::string>{"tel:1", "tel:1"}));
}

// Tests the hand-off step on its own, below the rules about askers and gestures. No consent is
// involved: the scheme alone decides whether the callback runs.
TEST(HandOff, WithheldSchemesNeverReachTheSystemWhileTheirNeighboursDo) {
    int calls = 0;
    // Counts calls instead of keeping addresses, so a withheld address that still got through
    // would show up even if the returned value said Withheld.
    const PassToSystem pass = [&](std::string_view) { ++calls; };
    EXPECT_EQ(hand_off(parse_url("file:///etc/passwd"), pass), HandOff::Withheld);
    EXPECT_EQ(hand_off(parse_url("smb://host/share"), pass), HandOff::Withheld);
    EXPECT_EQ(hand_off(parse_url("nfs://host/export"), pass), HandOff::Withheld);
    EXPECT_EQ(calls, 0);
    // The names files and smbx begin with a withheld scheme, so they would be caught if the check
    // compared prefixes and not whole schemes.
    EXPECT_EQ(hand_off(parse_url("files://host/x"), pass), HandOff::Passed);
    EXPECT_EQ(hand_off(parse_url("smbx://host/x"), pass), HandOff::Passed);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace plenora::policy
