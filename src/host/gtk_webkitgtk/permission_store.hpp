// The user's answers to pages' permission requests, kept in a small file in
// the browser profile, and the words of the prompt that asks for them. Plain
// C++: the GTK side is in permissions.hpp.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/error.hpp"
#include "host/file_replace.hpp"

namespace plenora::host::gtk {

enum class PermissionKind {
    Notifications,
    Microphone,
    Camera,
    Location,
    ClipboardRead,
    StorageAccess
};
enum class PermissionAnswer { Allow, Block };

// Whom an answer is for. site is the asking site: the top page's origin, or
// for storage access the domain of the frame that asks; top_site is used by
// storage access alone, the domain of the page the user visits.
struct PermissionKey {
    std::string site;
    PermissionKind kind = PermissionKind::Notifications;
    std::string top_site;
    auto operator<=>(const PermissionKey&) const = default;
};

using PermissionAnswers = std::map<PermissionKey, PermissionAnswer>;

// Far above the answers a user gives (some 100 bytes each); a larger file is
// not ours and is read as none, before it is parsed at start-up.
inline constexpr std::size_t permissions_max_bytes = std::size_t{256} << 10;

// The file's text (RFC 8259). None when anything in it is not understood;
// reading stops at the first such thing.
std::optional<PermissionAnswers> parse_permissions(std::string_view text);
// Two-space pretty printing, records sorted by site and kind.
std::string format_permissions(const PermissionAnswers& answers);

// The words after the site, e.g. "wants to use your camera and microphone".
// Microphone and camera are the only kinds asked together.
std::string prompt_words(std::span<const PermissionKind> kinds, std::string_view top_site);

// The kind a Permissions API query name stands for.
std::optional<PermissionKind> kind_of_query(std::string_view name);

enum class Resolution { Allow, Deny, Ask };
struct PermissionDecision {
    Resolution resolution = Resolution::Deny;
    std::vector<PermissionKind> ask;  // the kinds still to ask about
};

class PermissionStore {
public:
    // Reads the file; one that is missing or refused gives no answers.
    PermissionStore(std::filesystem::path file, std::shared_ptr<FileReplaceSteps> steps);

    std::optional<PermissionAnswer> answer(const PermissionKey& key) const;
    // A request for kinds of site: denied when any kind is blocked or has been
    // dismissed too often, allowed when all are allowed, else asked for the
    // undecided ones. A site without an origin of its own ("null", empty) is
    // denied, never asked.
    PermissionDecision decide(std::string_view site, std::span<const PermissionKind> kinds,
                              std::string_view top_site = {}) const;
    // Media devices' names and ids follow the camera and microphone answers.
    bool media_devices_visible(std::string_view site) const;
    // Remembers and rewrites the file, then tells the watchers; the answers
    // hold for this run even when the write fails.
    Result<void> remember(std::span<const PermissionKey> keys, PermissionAnswer answer);

    // A prompt for keys closed without an answer (Escape, the close box). From
    // the third for a key in this run on, that key is denied without asking,
    // so a site cannot keep putting the same question; nothing is written.
    void dismissed(std::span<const PermissionKey> keys);

    // Called after each remember and dismissal, so that every window's waiting
    // requests follow an answer given in any of them.
    std::uint64_t watch(std::function<void()> changed);
    void unwatch(std::uint64_t id);

    const PermissionAnswers& answers() const { return answers_; }
    const std::filesystem::path& file() const { return file_; }

private:
    void tell_watchers();

    std::filesystem::path file_;
    std::shared_ptr<FileReplaceSteps> steps_;
    PermissionAnswers answers_;
    std::map<PermissionKey, unsigned> dismissals_;
    std::map<std::uint64_t, std::function<void()>> watchers_;
    std::uint64_t next_watcher_ = 1;
};

}  // namespace plenora::host::gtk
