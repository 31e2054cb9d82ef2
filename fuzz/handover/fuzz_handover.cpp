// Any byte stream a peer could send over the socket, read as frames: no
// crash, no undefined behaviour; an arguments payload decodes to what encodes
// back to its bytes made valid UTF-8, and launch tokens decode to what
// encodes and decodes to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/handover.hpp"
#include "host/unicode.hpp"

namespace {

namespace handover = plenora::host::handover;

void require(bool condition) {
    if (!condition) std::abort();
}

void check(std::uint64_t kind, std::string_view payload) {
    const auto launch = handover::decode(kind, payload);
    require(launch.has_value() ==
            (kind == handover::kind_arguments || kind == handover::kind_bar_separated));
    if (kind == handover::kind_arguments)
        require(handover::encode(*launch) == plenora::host::unicode::utf8_lossy(payload));
    const auto tokens = handover::decode_tokens(payload);
    require(handover::decode_tokens(handover::encode_tokens(tokens)) == tokens);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const auto read = handover::read_frame(bytes);
        if (read.status != handover::FrameStatus::Complete) return 0;
        require(read.size <= bytes.size());
        check(read.kind, read.payload);
        bytes.remove_prefix(read.size);
    }
}
