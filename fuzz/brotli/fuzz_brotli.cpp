// Any input: no crash, no over-read, bounded memory. An input we decode must
// decode the same with libbrotlidec; one libbrotlidec decodes completely
// (every byte used, within the limit) must decode for us too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "host/brotli/brotli.hpp"
#include "reference.hpp"

namespace {
constexpr std::size_t kLimit = 1 << 22;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const auto ours = plenora::brotli::decode(input, kLimit);
    const auto theirs = plenora::brotli::test::reference_decode(input, kLimit);
    if (ours.has_value() != theirs.has_value()) {
        // Past the limit the reference stops where it is; we refuse up front.
        if (!ours && ours.error() == plenora::brotli::DecodeError::TooLarge) return 0;
        std::abort();
    }
    if (ours && *ours != *theirs) std::abort();
    return 0;
}
