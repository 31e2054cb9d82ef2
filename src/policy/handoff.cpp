#include "policy/handoff.hpp"

#include <algorithm>
#include <array>

namespace plenora::policy {

namespace {

// Schemes never given to the system, whatever page asks, on every platform.
// A deny-list of handlers known to be abused, not a proof that the others are
// safe: a scheme joins when its handler is found to run code or to show
// files the page chooses, or to mount, browse or run local things. What other
// sites may hand over at all is guarded by the gesture and the user's Open
// (request_hand_off). Besides these, every one-letter scheme is refused:
// Windows reads "c:/x.exe" as a program path on drive C.
constexpr auto refused_schemes = std::to_array<std::string_view>({
    // Local files and network shares (shell: opens local folders as file: does).
    "file", "smb", "nfs", "shell",
    // Searches that present a remote share as a local folder.
    "search-ms", "search",
    // The diagnostic tool behind CVE-2022-30190, and help and archive
    // viewers with a record of remote code execution (res: shows resources of
    // any local program; help and ms-help open compiled help).
    "ms-msdt", "hcp", "its", "ms-its", "mk", "ms-cxh", "ms-cxh-full", "res", "ms-help", "help",
    // Installers of packages and starters of downloaded Java code.
    "ms-appinstaller", "jnlp", "jnlps",
    // Office: remote documents opened with editing commands from the URL.
    "ms-officecmd", "ms-word", "ms-excel", "ms-powerpoint", "ms-visio", "ms-access", "ms-project",
    "ms-publisher", "ms-infopath",
    // Script the system would run outside any page.
    "vbscript", "javascript",
    // Old browser and reader hand-offs with a record of abuse from pages:
    // Internet Explorer's http and view-source, Edge's own scheme (it opens
    // any address outside this program), the Windows Media radio tuner, news
    // readers, LDAP address books, and ms-spd.
    "ie.http", "vnd.ms.radio", "nntp", "news", "snews", "ldap", "ldaps", "microsoft-edge",
    "ms-spd", "view-source",
    // Mounting or browsing shares and disks: Apple file shares, disk images and drives.
    "afp", "disk", "disks",
    // Linux desktops: help and manual viewers that read local files a URL
    // names (ghelp, man, info), GVfs locations mounted by the file manager
    // (sftp, ftp, dav, davs, ssh), and package installers (apt, appstream).
    "ghelp", "man", "info", "sftp", "ftp", "dav", "davs", "ssh", "apt", "appstream"});

bool is_refused(std::string_view scheme) {
    return scheme.size() == 1 ||
           std::find(refused_schemes.begin(), refused_schemes.end(), scheme) !=
               refused_schemes.end();
}

}  // namespace

HandOff hand_off(const url::Url& url, const PassToSystem& pass) {
    if (is_refused(url.scheme())) return HandOff::Withheld;
    if (pass) pass(url.href());
    return HandOff::Passed;
}

HandOffConsent& process_hand_off_consent() {
    static HandOffConsent consent;
    return consent;
}

HandOff request_hand_off(const url::Url& url, const Asker& asker, const HandOffSeams& seams) {
    if (is_refused(url.scheme())) return HandOff::Withheld;
    if (asker.requester == Requester::Service) return hand_off(url, seams.pass);
    if (asker.gesture != host::Gesture::User || !asker.site || !seams.consent)
        return HandOff::Dropped;
    HandOffConsent& consent = *seams.consent;
    const std::string scheme(url.scheme());
    if (consent.given(asker.site->origin, scheme)) return hand_off(url, seams.pass);
    if (consent.asking() || !seams.ask) return HandOff::Dropped;
    consent.set_asking(true);
    seams.ask(host::HandOffQuestion{asker.site->name, scheme},
              [&consent, site = asker.site->origin, scheme, href = std::string(url.href()),
               pass = seams.pass](host::HandOffAnswer answer) {
                  consent.set_asking(false);
                  if (answer != host::HandOffAnswer::Open) return;
                  consent.give(site, scheme);
                  if (pass) pass(href);
              });
    return HandOff::Asked;
}

}  // namespace plenora::policy
