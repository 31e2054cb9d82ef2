#include "policy/handoff.hpp"

#include <algorithm>
#include <array>

namespace plenora::policy {

namespace {

// Schemes never given to the system, whatever page asks, on every platform.
// A deny-list of handlers known to be abused, not a proof that the others are
// safe: a scheme joins when its handler is found to run code or to show
// files the page chooses. Besides these, every one-letter scheme is refused:
// Windows reads "c:/x.exe" as a program path on drive C.
constexpr std::array<std::string_view, 27> refused_schemes = {
    // Local files and network shares (shell: opens local folders as file: does).
    "file", "smb", "nfs", "shell",
    // Searches that present a remote share as a local folder.
    "search-ms", "search",
    // The diagnostic tool behind CVE-2022-30190, and help and archive
    // viewers with a record of remote code execution.
    "ms-msdt", "hcp", "its", "ms-its", "mk", "ms-cxh", "ms-cxh-full",
    // Installers of packages and starters of downloaded Java code.
    "ms-appinstaller", "jnlp", "jnlps",
    // Office: remote documents opened with editing commands from the URL.
    "ms-officecmd", "ms-word", "ms-excel", "ms-powerpoint", "ms-visio", "ms-access", "ms-project",
    "ms-publisher", "ms-infopath",
    // Script the system would run outside any page.
    "vbscript", "javascript"};

bool is_refused(std::string_view scheme) {
    return scheme.size() == 1 ||
           std::find(refused_schemes.begin(), refused_schemes.end(), scheme) !=
               refused_schemes.end();
}

}  // namespace

HandOff hand_off(const url::Url& url, const SystemOpen& open) {
    if (is_refused(url.scheme())) return HandOff::Withheld;
    if (open) open(url.href());
    return HandOff::Passed;
}

}  // namespace plenora::policy
