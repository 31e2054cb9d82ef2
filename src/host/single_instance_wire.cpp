/*
 * Joins a later launch's directory and arguments into one byte string, and splits such a string
 * back into a launch. The payload kind chooses the separator, and the first piece is the
 * directory.
 */
#include "host/single_instance_wire.hpp"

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
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

std::string encode(const SecondLaunch& launch) {
    std::string payload = launch.working_directory;
    for (const auto& argument : launch.arguments) {
        // Written before each argument, so an empty argument still leaves its NUL and survives the
        // round trip.
        payload += '\0';
        payload += argument;
    }
    return payload;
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
    if (bytes.empty()) return SecondLaunch{};
    // The split gives at least one piece, so front() and begin() + 1 below are valid even when
    // there are no arguments.
    auto pieces = split_keeping_empty(unicode::utf8_lossy(bytes), separator);
    SecondLaunch launch;
    launch.working_directory = std::move(pieces.front());
    launch.arguments.assign(std::make_move_iterator(pieces.begin() + 1),
                            std::make_move_iterator(pieces.end()));
    return launch;
}

}  // namespace plenora::host::handover
