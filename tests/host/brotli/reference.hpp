// Debian's libbrotli as the reference: encoder for test streams, decoder for
// differential checks. Tests, benchmarks and the fuzzer only.
#pragma once

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plenora::brotli::test {

inline std::vector<std::uint8_t> reference_encode(std::span<const std::uint8_t> input, int quality,
                                                  int window_bits,
                                                  BrotliEncoderMode mode = BROTLI_MODE_GENERIC) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(quality, window_bits, mode, input.size(), input.data(), &size,
                               out.data())) {
        return {};
    }
    out.resize(size);
    return out;
}

// The reference's output, if it decodes the whole input as one stream with
// no bytes left over and no more than limit bytes of output.
inline std::optional<std::vector<std::uint8_t>> reference_decode(
    std::span<const std::uint8_t> input, std::size_t limit) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    std::vector<std::uint8_t> out;
    std::size_t available_in = input.size();
    const std::uint8_t* next_in = input.data();
    std::uint8_t chunk[1 << 14];
    BrotliDecoderResult result;
    do {
        std::size_t available_out = sizeof chunk;
        std::uint8_t* next_out = chunk;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        out.insert(out.end(), chunk, next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() <= limit);
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || out.size() > limit) {
        return std::nullopt;
    }
    return out;
}

}  // namespace plenora::brotli::test
