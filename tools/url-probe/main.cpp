// url-probe: one JSON array per input line (["input"] or ["input", "base"]),
// one JSON object per output line with the URL's getters, or {"failure":true}.
#include <cstdio>
#include <iostream>
#include <string>

#include "host/url/url.hpp"
#include "json_line.hpp"

namespace {

using namespace plenora::url;

std::string describe(const Url& url) {
    std::string out = "{";
    // Name and value both go through the JSON string writer, so even the port comes out as a
    // string, not a number.
    const auto field = [&](const char* name, std::string_view value) {
        // The opening brace makes the size 1, so the first field gets no comma and each later one
        // does.
        if (out.size() > 1) out.push_back(',');
        probe::append_json_string(out, name);
        out.push_back(':');
        probe::append_json_string(out, value);
    };
    field("href", url.href());
    field("origin", url.origin());
    field("protocol", url.protocol());
    field("username", url.username());
    field("password", url.password());
    field("host", url.host());
    field("hostname", url.hostname());
    field("port", url.port());
    field("pathname", url.pathname());
    field("search", url.search());
    field("hash", url.hash());
    out.push_back('}');
    return out;
}

std::string answer(const std::string& line) {
    constexpr const char* kFailure = "{\"failure\":true}";
    const auto items = probe::parse_string_array(line);
    // The element itself may hold no value, so it is tested before the dereferences below.
    if (!items || items->empty() || items->size() > 2 || !(*items)[0]) return kFailure;
    // A second element without a value falls through to the parse without a base.
    if (items->size() == 2 && (*items)[1]) {
        const auto base = parse(*(*items)[1]);
        // A base that fails to parse fails the whole line, even if the input would parse alone.
        if (!base) return kFailure;
        const auto url = parse(*(*items)[0], &*base);
        return url ? describe(*url) : kFailure;
    }
    const auto url = parse(*(*items)[0]);
    return url ? describe(*url) : kFailure;
}

}  // namespace

int main() {
    // After this, C stdio output mixed with std::cout could appear out of order.
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << answer(line) << '\n';
    }
    std::cout.flush();
    return 0;
}
