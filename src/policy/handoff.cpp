#include "policy/handoff.hpp"

#include <array>

namespace plenora::policy {

namespace {

constexpr std::array<std::string_view, 3> withheld_schemes = {"file", "smb", "nfs"};

}  // namespace

HandOff hand_off(const url::Url& url, const SystemOpen& open) {
    for (std::string_view scheme : withheld_schemes)
        if (url.scheme() == scheme) return HandOff::Withheld;
    if (open) open(url.href());
    return HandOff::Passed;
}

}  // namespace plenora::policy
