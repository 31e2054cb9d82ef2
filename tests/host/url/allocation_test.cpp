// A parse of an ASCII URL allocates its result's string and nothing else.
// Its own executable: it replaces the global operator new to count allocations, and to fail them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "host/url/url.hpp"

namespace {
std::size_t g_allocations = 0;
bool g_out_of_memory = false;  // every allocation fails while set
}  // namespace

void* operator new(std::size_t size) {
    ++g_allocations;
    if (!g_out_of_memory) {
        if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace plenora::url {
namespace {

std::size_t allocations_of(std::string_view input, const Url* base = nullptr) {
    const std::size_t before = g_allocations;
    const auto url = parse(input, base);
    EXPECT_TRUE(url.has_value()) << input;
    return g_allocations - before;
}

TEST(Allocation, OnlyTheResultsString) {
    const char* inputs[] = {
        "https://www.plenora.com/app/home?tab=overview#recent",
        "HTTPS://User:Pa%20ss@PLENORA.com:8443/a/./b/../c/%2e%2E/d?q=\"1\"#<f>",
        "https://plenora.com/search?q='single quotes' and \"double\"",
        "https://plenora.com/ many spaces and \"quotes\" that {all} get `percent-encoded`  ",
        "\thttps://plen\nora.com/a\tb\r?c\n#d ",  // tabs and newlines dropped
        "https://%70lenora%2Ecom/",               // a percent-encoded ASCII host
        "http://0x7f.1/",
        "http://[0:0:0:0:0:0:0:1]:8080/",
        "file:///C|/dir/../x",
        "sc://opaque-host/p?q",
        "mailto:someone@example.com",
        "web+demo:/.//not-a-host",
    };
    for (const char* input : inputs) EXPECT_LE(allocations_of(input), 1u) << input;

    const auto base = parse("https://plenora.com/app/page?x=1#y");
    ASSERT_TRUE(base.has_value());
    for (const char* input : {"../other?z", "//agent.plenora.com/s", "#frag", "?q", ""})
        EXPECT_LE(allocations_of(input, &*base), 1u) << input;
}

// Memory running out is a parse failure, not an exception for the caller.
TEST(Allocation, FailureIsAParseFailure) {
    const std::string long_with_tab = "https://plenora.com/\t" + std::string(4000, 'a');
    const auto base = parse("https://plenora.com/app/page");
    ASSERT_TRUE(base.has_value());
    for (const std::string& input :
         {std::string("https://www.plenora.com/app"), std::string("https://plen\u00f6ra.com/"),
          long_with_tab, std::string("../x")}) {
        g_out_of_memory = true;
        const auto url = parse(input, &*base);
        g_out_of_memory = false;
        EXPECT_FALSE(url.has_value()) << input;
    }
}

}  // namespace
}  // namespace plenora::url
