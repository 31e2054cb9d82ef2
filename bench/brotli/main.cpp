// bench-brotli: MB/s of output for our decoder and for libbrotlidec on the
// same streams, and the ratio of their times (ours / libbrotlidec; the goal
// is at most 1.5 on text and HTML).
#include <brotli/decode.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/brotli/brotli.hpp"
#include "inputs.hpp"
#include "reference.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds per run: the best of several batches, each at least 0.1 s long.
double seconds_per_run(const std::function<void()>& run) {
    // Starts above any real time, so the first batch sets it.
    double best = 1e9;
    for (int batch = 0; batch < 5; ++batch) {
        int runs = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        // Runs at least once and stops at the first run that reaches 0.1 s: runs of 0.03 s end
        // after four, and the batch counts as 0.12 / 4 = 0.03 s.
        do {
            run();
            ++runs;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < 0.1);
        // The minimum, not the mean, since other load on the machine can only add time.
        best = std::min(best, elapsed / runs);
    }
    return best;
}

}  // namespace

int main() {
    using namespace plenora::brotli;
    struct Input {
        const char* name;
        std::vector<std::uint8_t> bytes;
        BrotliEncoderMode mode;
    };
    const Input inputs[] = {
        {"text", test::make_text(1 << 20), BROTLI_MODE_TEXT},
        {"html", test::make_html(1 << 20), BROTLI_MODE_TEXT},
        {"utf8", test::make_utf8(1 << 20), BROTLI_MODE_TEXT},
        {"runs", test::make_runs(1 << 20), BROTLI_MODE_GENERIC},
        {"random", test::make_random(1 << 20), BROTLI_MODE_GENERIC},
    };
    std::printf("%-8s %7s %10s %12s %16s %8s\n", "input", "quality", "stream", "ours MB/s",
                "libbrotlidec MB/s", "ratio");
    int status = 0;
    for (const Input& input : inputs) {
        for (const int quality : {1, 5, 9, 11}) {
            const auto stream = test::reference_encode(input.bytes, quality, 22, input.mode);
            // libbrotlidec writes into this one buffer on every run, so its time holds no
            // allocation for the output; decode hands back a new result each run.
            std::vector<std::uint8_t> buffer(input.bytes.size());
            const auto ours = decode(stream, input.bytes.size());
            // In and out: the room in the buffer before the call, the bytes written after it.
            std::size_t size = buffer.size();
            // Both decoders must accept the stream before either is timed. A failure skips this
            // row and makes the exit status 1, but the remaining rows still run.
            if (!ours || *ours != input.bytes ||
                BrotliDecoderDecompress(stream.size(), stream.data(), &size, buffer.data()) !=
                    BROTLI_DECODER_RESULT_SUCCESS) {
                std::printf("%-8s q%-6d decode failed\n", input.name, quality);
                status = 1;
                continue;
            }
            const double t_ours =
                seconds_per_run([&] { (void)decode(stream, input.bytes.size()); });
            const double t_ref = seconds_per_run([&] {
                // Set afresh for each run, because the call overwrites it.
                std::size_t n = buffer.size();
                (void)BrotliDecoderDecompress(stream.size(), stream.data(), &n, buffer.data());
            });
            // Decoded bytes, not stream bytes, in units of 1,000,000: 1,048,576 bytes decoded in
            // 0.004 s print as 262.1 MB/s.
            const double mb = static_cast<double>(input.bytes.size()) / 1e6;
            std::printf("%-8s q%-6d %10zu %12.1f %16.1f %8.2f\n", input.name, quality,
                        stream.size(), mb / t_ours, mb / t_ref, t_ours / t_ref);
        }
    }
    return status;
}
