// Load and save of the window-state file: our SAX reader, writer and durable
// replace against nlohmann-json's DOM (parse, dump(2), in-place write) on the
// same data in the same run. Prints medians and our time over the peer's. The
// timed peer is nlohmann::json (sorted members): its ordered_json inserts in
// linear time, which would flatter us.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "desktop/window_state_file.hpp"

namespace fs = std::filesystem;
using plenora::desktop::WindowRecord;
using plenora::desktop::WindowStateCache;

namespace {

// Values depend on the index alone, so each run measures the same data. Index 7 gives "window-8"
// with 1107, 800, -1913, 7, 7, -7, true, true, true, false. Negative numbers and both truth values
// occur, so the readers and writers meet them all.
WindowStateCache make_cache(std::size_t records) {
    WindowStateCache cache;
    for (std::size_t i = 0; i < records; ++i) {
        // Signed, because -1920 plus an unsigned index would wrap to a huge number.
        const auto n = static_cast<std::int32_t>(i);
        cache["window-" + std::to_string(i + 1)] =
            WindowRecord{1100u + static_cast<std::uint32_t>(i % 300),
                         800u,
                         -1920 + n % 5000,
                         n % 1400,
                         n % 700,
                         -(n % 90),
                         i % 7 == 0,
                         i % 11 != 0,
                         true,
                         i % 13 == 0};
    }
    return cache;
}

// Needs at least one round. An odd count has a true middle, such as index 10 of 21; an even count
// would give the upper of the two middle times.
double median_ms(int rounds, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// What a DOM-based reader does: parse the whole document, then pick the fields.
WindowStateCache dom_load(const std::string& text) {
    WindowStateCache cache;
    // A syntax error, a missing member and a wrong type all throw types derived from this
    // exception. Clearing the cache then drops the records read so far, so a bad document never
    // gives a partial result.
    try {
        const auto document = nlohmann::json::parse(text);
        for (const auto& [label, value] : document.items()) {
            WindowRecord r;
            r.width = value.at("width").get<std::uint32_t>();
            r.height = value.at("height").get<std::uint32_t>();
            r.x = value.at("x").get<std::int32_t>();
            r.y = value.at("y").get<std::int32_t>();
            r.prev_x = value.at("prev_x").get<std::int32_t>();
            r.prev_y = value.at("prev_y").get<std::int32_t>();
            r.maximized = value.at("maximized").get<bool>();
            r.visible = value.at("visible").get<bool>();
            r.decorated = value.at("decorated").get<bool>();
            r.fullscreen = value.at("fullscreen").get<bool>();
            cache[label] = r;
        }
    } catch (const nlohmann::json::exception&) {
        cache.clear();
    }
    return cache;
}

// The caller picks the member order: ordered_json keeps the order of insertion, for comparing the
// layout with our text, and json sorts, for the timings.
template <class Json>
std::string dom_format(const WindowStateCache& cache) {
    // An explicit object, so that an empty cache is written as {} and not as null.
    Json document = Json::object();
    for (const auto& [label, r] : cache)
        document[label] = {{"width", r.width},
                           {"height", r.height},
                           {"x", r.x},
                           {"y", r.y},
                           {"prev_x", r.prev_x},
                           {"prev_y", r.prev_y},
                           {"maximized", r.maximized},
                           {"visible", r.visible},
                           {"decorated", r.decorated},
                           {"fullscreen", r.fullscreen}};
    return document.dump(2);
}

// A ratio under 1 means ours is faster: 3 ms against 6 ms prints 0.50.
void report(const char* what, double ours, const char* peer_name, double peer) {
    std::printf("%-34s ours %9.3f ms   %-28s %9.3f ms   ours/peer %.2f\n", what, ours, peer_name,
                peer, ours / peer);
}

// Writes the file, checks that it reads back, and only then measures; a failure in the first two
// steps returns 1 before any timing.
int run_size(std::size_t records, int rounds, const fs::path& folder) {
    const WindowStateCache cache = make_cache(records);
    const fs::path path = folder / ".window-state.json";
    // A separate file, so the truncating writes never touch the one the loads read.
    const fs::path in_place = folder / "in-place.json";
    plenora::host::FileReplaceSteps steps;

    const std::string text = plenora::desktop::format_window_state(cache);
    // This first write comes before everything else because the check and both load timings read
    // the file.
    if (!plenora::host::replace_file(path, text, steps)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const auto loaded =
        plenora::desktop::parse_window_state(*plenora::host::read_text_file(path));
    // Both readers must give back the original records, so that the load timings compare equal
    // work.
    if (!loaded || *loaded != cache || dom_load(text) != cache) {
        std::fprintf(stderr, "the file does not read back as written\n");
        return 1;
    }
    std::printf("records: %zu   file size: %ju bytes   layout equal to nlohmann dump(2): %s\n",
                records, static_cast<std::uintmax_t>(fs::file_size(path)),
                dom_format<nlohmann::ordered_json>(cache) == text ? "yes" : "NO");

    // Writes to a volatile must happen, which keeps the timed calls from being dropped. It is
    // spelled as a plain assignment because C++20 deprecates compound assignment on volatiles.
    volatile std::size_t sink = 0;
    const double load = median_ms(rounds, [&] {
        sink =
            sink +
            plenora::desktop::parse_window_state(*plenora::host::read_text_file(path))->size();
    });
    const double dom_load_ms = median_ms(
        rounds, [&] { sink = sink + dom_load(*plenora::host::read_text_file(path)).size(); });
    report("load (read + parse)", load, "nlohmann parse + fields", dom_load_ms);

    // Formats the cache in memory, so no file access enters this pair of timings.
    const double format = median_ms(
        rounds, [&] { sink = sink + plenora::desktop::format_window_state(cache).size(); });
    const double dump =
        median_ms(rounds, [&] { sink = sink + dom_format<nlohmann::json>(cache).size(); });
    report("format", format, "nlohmann dump(2)", dump);

    // Times formatting and replacing together, as the peer below times dumping and writing
    // together.
    const double save = median_ms(rounds, [&] {
        (void)plenora::host::replace_file(path, plenora::desktop::format_window_state(cache),
                                             steps);
    });
    // The stream is a temporary that ends with the statement, so flushing and closing the file
    // fall inside the timed body.
    const double in_place_save = median_ms(rounds, [&] {
        std::ofstream(in_place, std::ios::binary | std::ios::trunc)
            << dom_format<nlohmann::json>(cache);
    });
    report("save (temp, fsync, rename)", save, "dump(2) + in-place write", in_place_save);
    std::printf("\n");
    return 0;
}

}  // namespace

int main() {
    // The process id in the name keeps benchmarks running at the same time out of each other's
    // files.
    const fs::path folder =
        fs::temp_directory_path() / ("bench-window-state-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Large files get few rounds and small ones many, since a single small round is short and
    // noisy.
    int status = run_size(10'000, 21, folder);
    // A normal file: what start-up pays.
    if (status == 0) status = run_size(3, 201, folder);
    // Reached after a failed run too, because run_size returns its status instead of exiting.
    fs::remove_all(folder);
    return status;
}
