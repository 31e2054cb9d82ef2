// The web-platform-tests URL suite, one table test per file, plus our own
// cases (data/*.json, same formats) in the same loops.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/url/host.hpp"
#include "host/url/idna.hpp"
#include "host/url/url.hpp"
#include "suite.hpp"

namespace plenora::url {
namespace {

using nlohmann::json;
using test::ExactBuffer;

const std::string kSuite = PLENORA_URL_SUITE_DIR;
const std::string kOwn = PLENORA_URL_OWN_DIR;

// Parses `input` against `base` (null for none) the way `new URL(input, base)` does.
expected<Url, ParseError> parse_with(std::string_view input, const json& base) {
    const ExactBuffer in(input);
    if (base.is_null()) return parse(in.view());
    const ExactBuffer base_text(base.get<std::string>());
    const auto parsed_base = parse(base_text.view());
    if (!parsed_base) return unexpected(ParseError::Failure);
    return parse(in.view(), &*parsed_base);
}

std::string describe(const json& c) {
    std::string text = "input " + json(c["input"]).dump();
    if (c.contains("base") && !c["base"].is_null()) text += " base " + c["base"].dump();
    return text;
}

void check_components(const json& c, const Url& url) {
    EXPECT_EQ(url.href(), c["href"].get<std::string>());
    if (c.contains("origin")) {
        EXPECT_EQ(url.origin(), c["origin"].get<std::string>());
    }
    EXPECT_EQ(url.protocol(), c["protocol"].get<std::string>());
    EXPECT_EQ(url.username(), c["username"].get<std::string>());
    EXPECT_EQ(url.password(), c["password"].get<std::string>());
    EXPECT_EQ(url.host(), c["host"].get<std::string>());
    EXPECT_EQ(url.hostname(), c["hostname"].get<std::string>());
    EXPECT_EQ(url.port(), c["port"].get<std::string>());
    EXPECT_EQ(url.pathname(), c["pathname"].get<std::string>());
    EXPECT_EQ(url.search(), c["search"].get<std::string>());
    EXPECT_EQ(url.hash(), c["hash"].get<std::string>());
}

void run_url_cases(const json& cases) {
    for (const json& c : cases) {
        if (!c.is_object()) continue;  // section comments
        SCOPED_TRACE(describe(c));
        const auto url = parse_with(c["input"].get<std::string>(), c["base"]);
        if (c.value("failure", false)) {
            EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
            // "relativeTo" names the kind of base against which the same input
            // does parse (a document's URL, in the suite's other tests).
            const std::string relative_to = c.value("relativeTo", "");
            const std::string input = c["input"].get<std::string>();
            if (relative_to == "non-opaque-path-base" || relative_to == "any-base") {
                EXPECT_TRUE(parse_with(input, "http://example.org/a") ||
                            parse_with(input, "https://example.org/a"));
            }
            if (relative_to == "any-base") {
                EXPECT_TRUE(parse_with(input, "about:blank"));
            }
            continue;
        }
        ASSERT_TRUE(url.has_value()) << "failed to parse";
        check_components(c, *url);
        // The serialization is a fixed point of the parser.
        const auto again = parse(url->href());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->href(), url->href());
    }
}

TEST(UrlTestData, EveryCase) { run_url_cases(test::load_suite(kSuite + "/urltestdata.json")); }
TEST(UrlTestData, OwnCases) { run_url_cases(test::load_suite(kOwn + "/urltestdata.json")); }

// Cases that fail only because Debian 12's ICU 72 implements UTS #46 for
// Unicode 15.0, while the suite follows a later revision. Nothing else is skipped.
const std::set<std::string> kNewerUnicode = {
    "1.\u064A",  // later revisions accept a leading digit-only label in a Bidi domain
};

// Where a domain text fits into "https://<domain>/x" as one host, it goes
// through the whole URL parser; text holding a URL delimiter goes to the host
// parser alone, and the empty domain (not a host at all) to UTS #46 itself.
void run_host_cases(const json& cases) {
    std::vector<std::string> skipped;
    for (const json& c : cases) {
        if (!c.is_object()) continue;
        const std::string input = c["input"].get<std::string>();
        if (kNewerUnicode.count(input) != 0) {
            skipped.push_back(input);
            continue;
        }
        SCOPED_TRACE("domain " + json(input).dump());
        const ExactBuffer in(input);
        const bool refused = c["output"].is_null();
        const std::string output = refused ? "" : c["output"].get<std::string>();
        if (input.empty()) {
            std::string ascii;
            EXPECT_EQ(detail::uts46_to_ascii(in.view(), ascii) == detail::IdnaOutcome::Failure,
                      refused);
            EXPECT_EQ(ascii, output);
        } else if (input.find_first_of("/?#\\@:[") != std::string::npos) {
            std::string host;
            const auto kind = detail::parse_host(in.view(), detail::HostSyntax::Special, host);
            EXPECT_EQ(kind.has_value(), !refused) << host;
            if (kind) {
                EXPECT_EQ(host, output);
            }
        } else {
            const auto url = parse_with("https://" + input + "/x", nullptr);
            if (refused) {
                EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
                continue;
            }
            ASSERT_TRUE(url.has_value()) << "failed to parse";
            EXPECT_EQ(url->host(), output);
            EXPECT_EQ(url->hostname(), output);
            EXPECT_EQ(url->pathname(), "/x");
            EXPECT_EQ(url->href(), "https://" + output + "/x");
        }
    }
    if (!skipped.empty())
        std::printf("skipped %zu case(s) for ICU's older Unicode\n", skipped.size());
}

TEST(ToAscii, EveryCase) { run_host_cases(test::load_suite(kSuite + "/toascii.json")); }
TEST(ToAscii, OwnCases) { run_host_cases(test::load_suite(kOwn + "/toascii.json")); }
TEST(IdnaTestV2, EveryCase) { run_host_cases(test::load_suite(kSuite + "/IdnaTestV2.json")); }

}  // namespace
}  // namespace plenora::url
