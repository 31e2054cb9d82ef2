// brotli-probe: decodes a Brotli stream from standard input to standard
// output. On a bad stream it prints one line to standard error and exits 1.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "host/brotli/brotli.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main() {
#ifdef _WIN32
    // The CRT's text mode would rewrite line endings in both streams.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::vector<std::uint8_t> input;
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
        input.insert(input.end(), buffer, buffer + n);
        if (n < sizeof buffer) break;
    }
    if (std::ferror(stdin)) {
        std::fputs("brotli-probe: cannot read standard input\n", stderr);
        return 2;
    }
    // Large enough for any real input; the decoder refuses before allocating.
    constexpr std::size_t kLimit = std::size_t{1} << 30;
    auto output = plenora::brotli::decode(input, kLimit);
    if (!output) {
        const auto message = plenora::brotli::to_string(output.error());
        std::fprintf(stderr, "brotli-probe: %.*s\n", static_cast<int>(message.size()),
                     message.data());
        return 1;
    }
    if (std::fwrite(output->data(), 1, output->size(), stdout) != output->size() ||
        std::fflush(stdout) != 0) {
        std::fputs("brotli-probe: cannot write standard output\n", stderr);
        return 2;
    }
    return 0;
}
