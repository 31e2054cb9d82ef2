// Parses a corpus (records "<input length> <base length or -1>\n<input><base>")
// in a loop and prints the best ns per URL over several rounds, and the heap
// allocations per parse of the ASCII URLs without a base.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/url/url.hpp"

namespace {
// Only ever goes up. The difference between two readings is the number of allocations made between
// them, whatever was freed meanwhile. A plain integer is enough because the program starts no
// threads.
std::size_t g_allocations = 0;
}

// Replaces the global operator for the whole program, so allocations made inside the URL parser
// and the standard library are counted too. The default array form calls this one.
void* operator new(std::size_t size) {
    ++g_allocations;
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // return a usable pointer even for size 0.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so both forms of delete have to hand it to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A base length of 0 gives a base that is present but empty; -1 gives no base at all.
struct Record {
    std::string input;
    std::optional<std::string> base;
};

// Stops at the first header it cannot read and keeps the records before it. A file that does not
// open reads as empty text and gives no records.
std::vector<Record> load(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::vector<Record> records;
    std::size_t p = 0;
    while (p < text.size()) {
        // Lengths, not separators, delimit the strings, so an input may itself hold line breaks.
        // For "3 2\nabcde" the newline is at 3, the input "abc" starts at 4, the base "de" at 7,
        // and the next header would start at 9.
        const std::size_t newline = text.find('\n', p);
        if (newline == std::string::npos) break;
        long input_length = 0, base_length = 0;
        if (std::sscanf(text.c_str() + p, "%ld %ld", &input_length, &base_length) != 2) break;
        p = newline + 1;
        Record r;
        r.input = text.substr(p, static_cast<std::size_t>(input_length));
        p += static_cast<std::size_t>(input_length);
        if (base_length >= 0) {
            r.base = text.substr(p, static_cast<std::size_t>(base_length));
            p += static_cast<std::size_t>(base_length);
        }
        records.push_back(std::move(r));
    }
    return records;
}

// The same work as `new URL(input, base)`: the base string is parsed too.
std::size_t parse_all(const std::vector<Record>& records) {
    // The summed lengths make the results count for something, so the parses cannot be optimised
    // away.
    std::size_t sink = 0;
    for (const Record& r : records) {
        if (r.base) {
            const auto base = plenora::url::parse(*r.base);
            // Without a valid base the input is not parsed, and the record adds nothing.
            if (!base) continue;
            const auto url = plenora::url::parse(r.input, &*base);
            if (url) sink += url->href().size();
        } else {
            const auto url = plenora::url::parse(r.input);
            if (url) sink += url->href().size();
        }
    }
    return sink;
}

bool is_ascii(const std::string& s) {
    // char may be signed, and then bytes from 0x80 up would be negative and pass the test without
    // the cast.
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Looks at the whole string, not just the host, so it may leave out a URL that needs no IDNA.
bool needs_idna(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A first hex digit of 8 or more means a byte of at least 0x80: "%C3" matches, "%41" does
        // not.
        if (s[i] == '%' && i + 1 < s.size() &&
            std::string_view("89abcdefABCDEF").find(s[i + 1]) != std::string_view::npos)
            return true;
        // Setting bit 0x20 folds the ASCII capitals, so "XN--" matches as well.
        if ((s[i] | 0x20) == 'x' && i + 3 < s.size() && (s[i + 1] | 0x20) == 'n' &&
            s[i + 2] == '-' && s[i + 3] == '-')
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-url <corpus> [rounds]\n");
        return 2;
    }
    const std::vector<Record> records = load(argv[1]);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    // Also keeps the division by the record count below from dividing by zero.
    if (records.empty()) return 1;
    std::size_t sink = 0;
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) sink += parse_all(records);
        const auto ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
        // Ten passes make a round: 5,000,000 ns over 1,000 records is 500 ns per URL.
        best = std::min(best, ns / (10.0 * static_cast<double>(records.size())));
    }
    // Allocations of parses of ASCII inputs without a base.
    std::size_t ascii = 0, allocations = 0, most = 0;
    for (const Record& r : records) {
        // ASCII that needs no IDNA: no "xn--" label, no percent-encoded non-ASCII.
        if (r.base || !is_ascii(r.input) || needs_idna(r.input)) continue;
        // Nothing but the parse runs between the two readings. A parse that fails leaves the loop
        // body early and enters neither the count nor the average.
        const std::size_t before = g_allocations;
        {
            const auto url = plenora::url::parse(r.input);
            if (!url) continue;
        }
        const std::size_t used = g_allocations - before;
        ++ascii;
        allocations += used;
        most = std::max(most, used);
    }
    std::printf(
        "{\"ns_per_url\":%.1f,\"urls\":%zu,\"ascii_urls\":%zu,\"allocations_per_ascii_url\":%.3f,"
        "\"most_allocations\":%zu,\"sink\":%zu}\n",
        best, records.size(), ascii, ascii ? static_cast<double>(allocations) / ascii : 0.0, most,
        sink);
    return 0;
}
