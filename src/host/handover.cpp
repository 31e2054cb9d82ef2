/*
 * Turns a later launch's directory, arguments and launch tokens into bytes, and turns such bytes
 * back into structures. On the sending side a launch goes through encode_within_limit, which trims
 * it before encode joins it, and frame puts a header before the result. On the receiving side
 * read_frame finds one message at the start of a buffer, and its kind tells whether decode or
 * decode_tokens suits the payload. The functions share no state.
 */
#include "host/handover.hpp"

#include <utility>

#include "host/unicode.hpp"

namespace plenora::host::handover {

Names names(std::string_view identifier) {
    const std::string id(identifier);
    return {id + "-sim", id + "-sic", id + "-siw"};
}

std::vector<std::string> split_keeping_empty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (;;) {
        const auto at = text.find(separator);
        pieces.emplace_back(text.substr(0, at));
        // With no separator left, at is npos and the piece just added was the whole rest, so the
        // result holds at least one piece.
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

std::string encode(const SecondLaunch& launch) {
    std::string payload = launch.working_directory;
    for (const auto& argument : launch.arguments) {
        payload += '\0';
        payload += argument;
    }
    return payload;
}

std::string encode_within_limit(const SecondLaunch& launch) {
    SecondLaunch kept;
    if (launch.working_directory.size() <= max_payload)
        kept.working_directory = launch.working_directory;
    std::size_t size = kept.working_directory.size();
    for (const auto& argument : launch.arguments) {
        // The 1 counts the NUL that encode puts before each argument: a 10-byte directory and a
        // 4-byte argument make 15. Stopping at the first misfit, even if a later argument would
        // fit, keeps the arguments an unbroken run from the first.
        if (size + 1 + argument.size() > max_payload) break;
        size += 1 + argument.size();
        kept.arguments.push_back(argument);
    }
    return encode(kept);
}

std::optional<SecondLaunch> decode(std::uint64_t kind, std::string_view bytes) {
    char separator = '\0';
    if (kind == kind_arguments) {
        separator = '\0';
    } else if (kind == kind_bar_separated) {
        separator = '|';
        bytes = bytes.substr(0, bytes.find('\0'));
    } else {
        return std::nullopt;
    }
    // An empty payload is still a launch, with no directory or arguments, unlike the nullopt of an
    // unread kind.
    if (bytes.empty()) return SecondLaunch{};
    auto pieces = split_keeping_empty(unicode::utf8_lossy(bytes), separator);
    SecondLaunch launch;
    launch.working_directory = std::move(pieces.front());
    launch.arguments.assign(std::make_move_iterator(pieces.begin() + 1),
                            std::make_move_iterator(pieces.end()));
    return launch;
}

namespace {

constexpr std::string_view startup_id_name = "DESKTOP_STARTUP_ID=";
constexpr std::string_view activation_token_name = "XDG_ACTIVATION_TOKEN=";
constexpr std::size_t max_token_size = 1024;

void append_le(std::string& out, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t from_le(std::string_view bytes) {
    std::uint64_t value = 0;
    // Starts at the last, most significant byte, so 07 06 gives 0x0607, which is 1543.
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// Valid UTF-8 with no control character: what the display server's
// messages and GTK take.
bool is_token_text(std::string_view value) {
    if (value.empty() || value.size() > max_token_size) return false;
    for (const char c : value) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the control
        // character test below.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return unicode::utf8_lossy(value) == value;
}

}  // namespace

std::string frame(std::uint64_t kind, std::string_view payload) {
    std::string out;
    out.reserve(frame_header_size + payload.size());
    append_le(out, kind, 8);
    append_le(out, payload.size(), 4);
    out += payload;
    return out;
}

FrameRead read_frame(std::string_view bytes) {
    FrameRead read;
    if (bytes.size() < frame_header_size) return read;
    read.kind = from_le(bytes.substr(0, 8));
    const std::uint64_t length = from_le(bytes.substr(8, 4));
    // Tested before the payload has arrived, so a caller need not gather an oversized one.
    if (length > max_payload) {
        read.status = FrameStatus::TooLong;
        return read;
    }
    // The header check above keeps this subtraction from wrapping. An Incomplete result here
    // already carries the kind, but size stays 0.
    if (bytes.size() - frame_header_size < length) return read;
    read.status = FrameStatus::Complete;
    read.payload = bytes.substr(frame_header_size, length);
    // A 5-byte payload gives 17; bytes beyond that are left for the next read.
    read.size = frame_header_size + length;
    return read;
}

std::string encode_tokens(const LaunchTokens& tokens) {
    std::string out;
    if (!tokens.startup_id.empty()) out.append(startup_id_name).append(tokens.startup_id);
    if (!tokens.activation_token.empty()) {
        if (!out.empty()) out += '\0';
        out.append(activation_token_name).append(tokens.activation_token);
    }
    return out;
}

LaunchTokens decode_tokens(std::string_view payload) {
    LaunchTokens tokens;
    for (const auto& entry : split_keeping_empty(payload, '\0')) {
        const std::string_view text = entry;
        for (auto [name, into] : {std::pair{startup_id_name, &tokens.startup_id},
                                  std::pair{activation_token_name, &tokens.activation_token}}) {
            if (!text.starts_with(name)) continue;
            const std::string_view value = text.substr(name.size());
            // A rejected value leaves the field as it was; of several accepted entries with one
            // name, the last wins.
            if (is_token_text(value)) *into = std::string(value);
        }
    }
    return tokens;
}

}  // namespace plenora::host::handover
