// The handover format between copies: the names both copies derive from the
// application identifier, and the payload of the one message a later copy
// sends. Fixed between builds; platform-neutral.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/single_instance.hpp"

namespace plenora::host::handover {

// Payload kinds. Arguments is the only one ever sent.
inline constexpr std::uint64_t kind_arguments = 1543;      // NUL before each argument
inline constexpr std::uint64_t kind_bar_separated = 1542;  // "|"-separated, up to the first NUL

struct Names {
    std::string mutex;         // identifier + "-sim"
    std::string window_class;  // identifier + "-sic"
    std::string window_title;  // identifier + "-siw"
};
Names names(std::string_view identifier);

// Every piece between separators, empty ones included: "a||" gives
// {"a", "", ""}; "" gives {""}.
std::vector<std::string> split_keeping_empty(std::string_view text, char separator);

// The kind 1543 payload: the directory, then a NUL and each argument; no
// NUL at the end.
std::string encode(const SecondLaunch& launch);

// The largest payload a copy reads, in a frame or a window message; a larger
// one is dropped unread (16 MiB of NULs decode to 16 million arguments).
inline constexpr std::uint32_t max_payload = 64u << 10;

// The kind 1543 payload within max_payload: the arguments that do not fit are
// left off from the last, and the directory too when it does not fit, so that
// a launch with an enormous command line still brings the first copy forward.
std::string encode_within_limit(const SecondLaunch& launch);

// A received payload taken apart; none for a kind that is not read.
std::optional<SecondLaunch> decode(std::uint64_t kind, std::string_view bytes);

// Where copies talk over a byte stream (the Unix socket), each message is a
// frame: kind (8 bytes) and payload length (4 bytes), both little-endian, then
// the payload. The arguments frame comes first, exactly as a window message
// would carry it; a launch-tokens frame may follow, which a copy that does
// not know it never reads.
inline constexpr std::uint64_t kind_launch_tokens = 1544;
inline constexpr std::size_t frame_header_size = 12;

std::string frame(std::uint64_t kind, std::string_view payload);

// What the launcher gave a later copy so that the window it brings forward
// may take the focus: the X11 startup-notification id (DESKTOP_STARTUP_ID)
// and the Wayland activation token (XDG_ACTIVATION_TOKEN). Empty when absent.
struct LaunchTokens {
    std::string startup_id;
    std::string activation_token;
    bool empty() const { return startup_id.empty() && activation_token.empty(); }
    bool operator==(const LaunchTokens&) const = default;
};

// TooLong as soon as the header announces more than max_payload.
enum class FrameStatus { Complete, Incomplete, TooLong };
struct FrameRead {
    FrameStatus status = FrameStatus::Incomplete;
    std::uint64_t kind = 0;
    std::string_view payload;  // into the bytes read from
    std::size_t size = 0;      // of the whole frame, when complete
};
// The frame at the start of bytes.
FrameRead read_frame(std::string_view bytes);

// "DESKTOP_STARTUP_ID=<id>" and "XDG_ACTIVATION_TOKEN=<token>", each present
// one NUL-separated.
std::string encode_tokens(const LaunchTokens& tokens);
// Unknown names are skipped; a value that is not short printable text is
// dropped, since it goes on to the display server.
LaunchTokens decode_tokens(std::string_view payload);

}  // namespace plenora::host::handover
