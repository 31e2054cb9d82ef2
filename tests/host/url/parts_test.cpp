// The parsed parts the policies read, raw bytes that JSON cannot carry, and
// inputs of any size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/url/url.hpp"
#include "suite.hpp"

namespace plenora::url {
namespace {

using test::ExactBuffer;

struct PartsCase {
    const char* input;
    const char* scheme;
    HostKind host_kind;
    std::optional<std::uint16_t> port;
    bool opaque_path;
    std::vector<std::string_view> segments;
};

TEST(ParsedParts, MatchTheSerialization) {
    const PartsCase cases[] = {
        {"https://plenora.com/a/b/",
         "https",
         HostKind::Domain,
         std::nullopt,
         false,
         {"a", "b", ""}},
        {"HTTPS://Plenora.COM:8443", "https", HostKind::Domain, 8443, false, {""}},
        {"http://10.0.0.1:80/x", "http", HostKind::IPv4, std::nullopt, false, {"x"}},
        {"http://[::1]:0/", "http", HostKind::IPv6, 0, false, {""}},
        {"file:///C:/dir/", "file", HostKind::Empty, std::nullopt, false, {"C:", "dir", ""}},
        {"file://localhost/etc", "file", HostKind::Empty, std::nullopt, false, {"etc"}},
        {"sc://h%C3%A9/p", "sc", HostKind::Opaque, std::nullopt, false, {"p"}},
        {"sc://", "sc", HostKind::Empty, std::nullopt, false, {}},
        {"sc:/a//b", "sc", HostKind::None, std::nullopt, false, {"a", "", "b"}},
        {"web+demo:/.//not-a-host/",
         "web+demo",
         HostKind::None,
         std::nullopt,
         false,
         {"", "not-a-host", ""}},
        {"mailto:a@b.example", "mailto", HostKind::None, std::nullopt, true, {}},
        {"javascript:alert(1)", "javascript", HostKind::None, std::nullopt, true, {}},
    };
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(c.input);
        const ExactBuffer in(c.input);
        const auto url = parse(in.view());
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host_kind(), c.host_kind);
        EXPECT_EQ(url->port_number(), c.port);
        EXPECT_EQ(url->has_opaque_path(), c.opaque_path);
        EXPECT_EQ(url->path_segments(), c.segments);
    }
}

TEST(ParsedParts, DefaultIsAnEmptyUrl) {
    const Url url;
    EXPECT_EQ(url.href(), "");
    EXPECT_EQ(url.host_kind(), HostKind::None);
    EXPECT_TRUE(url.path_segments().empty());
    // It is no base URL: resolving against it fails instead of reading its offsets.
    EXPECT_FALSE(parse("a/b", &url).has_value());
    EXPECT_FALSE(parse("#f", &url).has_value());
}

TEST(DomainToUnicode, DecodesPunycodeLabelsAndRefusesBrokenOnes) {
    EXPECT_EQ(domain_to_unicode("xn--mnchen-3ya.example"), "m\u00FCnchen.example");
    EXPECT_EQ(domain_to_unicode("plenora.com"), "plenora.com");
    EXPECT_EQ(domain_to_unicode("xn--a.example"), std::nullopt) << "not Punycode";
}

// Ill-formed UTF-8 reads as U+FFFD per maximal subpart (Encoding Standard),
// as if the input had been a string of scalar values.
TEST(RawBytes, IllFormedUtf8BecomesReplacementCharacters) {
    const struct {
        std::string input;
        const char* href;
    } cases[] = {
        {"http://h/\xC3", "http://h/%EF%BF%BD"},        // truncated at the end
        {"http://h/\xE2\x82x", "http://h/%EF%BF%BDx"},  // one subpart, then ASCII
        {"http://h/\xED\xA0\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // a surrogate
        {"http://h/\xF4\x90\x80\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        {"http://h/\xC0\xAF", "http://h/%EF%BF%BD%EF%BF%BD"},  // overlong
        {"http://h/?\xFF#\x80", "http://h/?%EF%BF%BD#%EF%BF%BD"},
        {"sc://h\xFF/", "sc://h%EF%BF%BD/"},
        {"sc:\xF0\x9F\x98", "sc:%EF%BF%BD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        const ExactBuffer in(c.input);
        const auto url = parse(in.view());
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->href(), c.href);
    }
    // In a domain, U+FFFD is disallowed by UTS #46, whether raw or percent-encoded.
    for (std::string input : {"http://a\xFF/", "http://a%FF/", "http://%C3/"}) {
        const ExactBuffer in(input);
        EXPECT_FALSE(parse(in.view()).has_value()) << input;
    }
    const std::string nul("http://h/a\0b", 12);
    const auto url = parse(nul);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), "http://h/a%00b");
}

TEST(AnySize, LongInputsParse) {
    const std::string segment(70000, 'a');
    const auto long_path = parse("https://h/" + segment + "/../" + segment + "?" + segment);
    ASSERT_TRUE(long_path.has_value());
    EXPECT_EQ(long_path->pathname().size(), segment.size() + 1);

    std::string dots = "https://h/a";
    for (int i = 0; i < 50000; ++i) dots += "/b/..";
    EXPECT_EQ(parse(dots)->href(), "https://h/a/");

    const std::string label(100000, 'x');
    EXPECT_EQ(parse("https://" + label + "/")->hostname().size(), label.size());
    // DNS lengths are not checked: a long label goes through UTS #46 too.
    const auto unicode = parse("https://" + label + "\xC3\xA9/");
    ASSERT_TRUE(unicode.has_value());
    EXPECT_EQ(unicode->hostname().substr(0, 4), "xn--");
    EXPECT_EQ(unicode->hostname().substr(unicode->hostname().size() - 7), "-ff767f");

    const std::string tabs(5000, '\t');
    EXPECT_EQ(parse(tabs + "ht" + tabs + "tp://h/" + tabs)->href(), "http://h/");
}

}  // namespace
}  // namespace plenora::url
