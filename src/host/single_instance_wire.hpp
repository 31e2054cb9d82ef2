// The copy-to-copy hand-over format: the names both copies derive from the
// application identifier, and the payload of the one message a later copy
// sends. Fixed between builds; platform-neutral.
#pragma once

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

// A received payload taken apart; none for a kind that is not read.
std::optional<SecondLaunch> decode(std::uint64_t kind, std::string_view bytes);

}  // namespace plenora::host::handover
