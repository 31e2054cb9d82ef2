/*
 * Keeps the user's answers to permission requests, in memory and in a JSON file. The constructor
 * loads the file through parse_permissions, which accepts it whole or not at all; decide then
 * settles a request from the stored answers or lists the kinds still to be asked about. remember
 * takes new answers, rewrites the file through format_permissions and calls the watchers. The
 * reader is strict about members, names and repeats, so a change to the written form has to be
 * made on both sides.
 */
#include "host/gtk_webkitgtk/permission_store.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

namespace plenora::host::gtk {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

struct KindName {
    PermissionKind kind;
    std::string_view name;
};
// Used in both directions, by name_of when writing and kind_named when reading. A kind left out
// here would be written with an empty name, and text_member would then refuse the file on the next
// load.
constexpr std::array<KindName, 6> kind_names = {{
    {PermissionKind::Notifications, "notifications"},
    {PermissionKind::Microphone, "microphone"},
    {PermissionKind::Camera, "camera"},
    {PermissionKind::Location, "location"},
    {PermissionKind::ClipboardRead, "clipboard_read"},
    {PermissionKind::StorageAccess, "storage_access"},
}};

std::string_view name_of(PermissionKind kind) {
    for (const auto& entry : kind_names)
        if (entry.kind == kind) return entry.name;
    return {};
}

std::optional<PermissionKind> kind_named(std::string_view name) {
    for (const auto& entry : kind_names)
        if (entry.name == name) return entry.kind;
    return std::nullopt;
}

// The deepest the file goes: object, array, record, value.
constexpr int max_depth = 3;

// The parser callback sees every key before nlohmann-json keeps only the last
// of a repeated one, so it is where repeated keys and odd depths are caught.
struct Shape {
    // One set per object still open, so "site" may occur in every record but only once within
    // each.
    std::vector<std::set<std::string>> keys;
    bool refused = false;

    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        // A value inside a record is at depth 3; a member of an object nested in that record would
        // be at 4 and is refused.
        if (depth > max_depth) refused = true;
        switch (event) {
            case json::parse_event_t::object_start:
                keys.emplace_back();
                break;
            case json::parse_event_t::object_end:
                if (!keys.empty()) keys.pop_back();
                break;
            case json::parse_event_t::key:
                if (keys.empty() || !parsed.is_string() ||
                    !keys.back().insert(parsed.get<std::string>()).second)
                    refused = true;
                break;
            default:
                break;
        }
        // Returning false would merely drop the element and let parsing go on, so everything is
        // kept and refused carries the verdict.
        return true;
    }
};

// A missing member, one that is not a string and an empty string all count as none, so read_record
// needs just one test for each.
std::optional<std::string> text_member(const json& record, const char* name) {
    const auto found = record.find(name);
    if (found == record.end() || !found->is_string()) return std::nullopt;
    std::string text = found->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::pair<PermissionKey, PermissionAnswer>> read_record(const json& record) {
    if (!record.is_object()) return std::nullopt;
    const auto site = text_member(record, "site");
    const auto kind_text = text_member(record, "kind");
    const auto answer_text = text_member(record, "answer");
    if (!site || !kind_text || !answer_text) return std::nullopt;
    const auto kind = kind_named(*kind_text);
    if (!kind) return std::nullopt;
    PermissionAnswer answer;
    if (*answer_text == "allow")
        answer = PermissionAnswer::Allow;
    else if (*answer_text == "block")
        answer = PermissionAnswer::Block;
    else
        return std::nullopt;
    PermissionKey key{*site, *kind, {}};
    // Counting the members catches unknown ones: a camera record that also has a top_site holds 4
    // where 3 are expected and is refused, while a storage access record needs exactly 4.
    std::size_t expected_members = 3;
    if (*kind == PermissionKind::StorageAccess) {
        const auto top = text_member(record, "top_site");
        if (!top) return std::nullopt;
        key.top_site = *top;
        ++expected_members;
    }
    if (record.size() != expected_members) return std::nullopt;
    return std::pair{std::move(key), answer};
}

// Opaque origins all serialise as "null", so an answer kept under that name would be shared by
// unrelated pages.
bool is_web_origin(std::string_view site) { return !site.empty() && site != "null"; }

}  // namespace

std::optional<PermissionAnswers> parse_permissions(std::string_view text) {
    try {
        Shape shape;
        // std::ref matters: the parser stores its callback by value, and without it refused would
        // be set on a copy. With exceptions off, a syntax error shows up as a discarded document.
        const json document = json::parse(text, std::ref(shape), /*allow_exceptions=*/false,
                                          /*ignore_comments=*/false);
        if (shape.refused || document.is_discarded() || !document.is_object() ||
            document.size() != 1)
            return std::nullopt;
        const auto records = document.find("answers");
        if (records == document.end() || !records->is_array()) return std::nullopt;
        PermissionAnswers answers;
        for (const auto& record : *records) {
            auto entry = read_record(record);
            // One unreadable record, or a second one for the same key, rejects the whole text, so
            // conflicting answers are not settled by their order.
            if (!entry || !answers.insert(std::move(*entry)).second) return std::nullopt;
        }
        return answers;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string format_permissions(const PermissionAnswers& answers) {
    // The ordered variant keeps members in the order they are added instead of sorting them by
    // name.
    ordered_json records = ordered_json::array();
    for (const auto& [key, answer] : answers) {
        ordered_json record;
        record["site"] = key.site;
        record["kind"] = std::string(name_of(key.kind));
        // Written for this kind alone, to match the member count that read_record checks.
        if (key.kind == PermissionKind::StorageAccess) record["top_site"] = key.top_site;
        record["answer"] = answer == PermissionAnswer::Allow ? "allow" : "block";
        records.push_back(std::move(record));
    }
    ordered_json document;
    document["answers"] = std::move(records);
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default one would
    // throw.
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::string prompt_words(std::span<const PermissionKind> kinds, std::string_view top_site) {
    // Microphone and camera are looked for anywhere in the list and win over other kinds; without
    // them only the first kind is worded.
    const bool microphone = std::ranges::find(kinds, PermissionKind::Microphone) != kinds.end();
    const bool camera = std::ranges::find(kinds, PermissionKind::Camera) != kinds.end();
    if (microphone && camera) return "wants to use your camera and microphone";
    if (microphone) return "wants to use your microphone";
    if (camera) return "wants to use your camera";
    if (kinds.empty()) return {};
    switch (kinds.front()) {
        case PermissionKind::Notifications:
            return "wants to show notifications";
        case PermissionKind::Location:
            return "wants to know your location";
        case PermissionKind::ClipboardRead:
            return "wants to see text and images you copy";
        case PermissionKind::StorageAccess:
            return "wants to use cookies and site data while you visit " + std::string(top_site);
        // Both have returned above; they are listed so that the switch names these kinds too.
        case PermissionKind::Microphone:
        case PermissionKind::Camera:
            break;
    }
    return {};
}

// These are the names a permission query uses, which differ from those in the file: "geolocation"
// here is "location" there, and "clipboard-read" is "clipboard_read".
std::optional<PermissionKind> kind_of_query(std::string_view name) {
    if (name == "notifications") return PermissionKind::Notifications;
    if (name == "microphone") return PermissionKind::Microphone;
    if (name == "camera") return PermissionKind::Camera;
    if (name == "geolocation") return PermissionKind::Location;
    if (name == "clipboard-read") return PermissionKind::ClipboardRead;
    return std::nullopt;
}

PermissionStore::PermissionStore(std::filesystem::path file,
                                 std::shared_ptr<FileReplaceSteps> steps)
    : file_(std::move(file)), steps_(std::move(steps)) {
    // A file that cannot be read or is refused contributes no answers, and the constructor reports
    // nothing.
    if (const auto text = read_text_file(file_))
        if (auto answers = parse_permissions(*text)) answers_ = std::move(*answers);
}

std::optional<PermissionAnswer> PermissionStore::answer(const PermissionKey& key) const {
    const auto found = answers_.find(key);
    if (found == answers_.end()) return std::nullopt;
    return found->second;
}

// A single block denies the whole request, and otherwise any unknown kind turns it into a
// question. With the camera allowed and the microphone unknown, the result is Ask with only the
// microphone listed; with the microphone blocked it is Deny with an empty list.
PermissionDecision PermissionStore::decide(std::string_view site,
                                           std::span<const PermissionKind> kinds,
                                           std::string_view top_site) const {
    if (!is_web_origin(site) || kinds.empty()) return {Resolution::Deny, {}};
    PermissionDecision decision{Resolution::Allow, {}};
    for (const PermissionKind kind : kinds) {
        // Only storage access is kept per top site. The other kinds are loaded with an empty
        // top_site, so a lookup that passed one would miss them.
        const std::string top(kind == PermissionKind::StorageAccess ? top_site
                                                                    : std::string_view{});
        const auto known = answer({std::string(site), kind, top});
        // An empty optional is not equal to Block, so an unknown kind goes on to the next test.
        if (known == PermissionAnswer::Block) return {Resolution::Deny, {}};
        if (!known) decision.ask.push_back(kind);
    }
    if (!decision.ask.empty()) decision.resolution = Resolution::Ask;
    return decision;
}

bool PermissionStore::media_devices_visible(std::string_view site) const {
    // One allowed device is enough; an unknown answer counts the same as a block.
    const std::string key(site);
    return answer({key, PermissionKind::Microphone, {}}) == PermissionAnswer::Allow ||
           answer({key, PermissionKind::Camera, {}}) == PermissionAnswer::Allow;
}

Result<void> PermissionStore::remember(std::span<const PermissionKey> keys,
                                       PermissionAnswer answer) {
    // Memory is updated before the write, so the new answers hold and the watchers are called even
    // when writing fails; the caller learns of the failure from the result.
    for (const auto& key : keys) answers_[key] = answer;
    Result<void> written = steps_ ? replace_file(file_, format_permissions(answers_), *steps_)
                                  : fail("no way to write the permissions file");
    // A watcher may add or remove watchers; each one still there is called once.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, changed] : watchers_) ids.push_back(id);
    // Watchers added during this round are not in ids and wait for the next call.
    for (const auto id : ids) {
        const auto found = watchers_.find(id);
        if (found == watchers_.end()) continue;
        // Copied because the watcher may unwatch itself, which would destroy the stored function
        // while it runs.
        const auto changed = found->second;
        changed();
    }
    return written;
}

std::uint64_t PermissionStore::watch(std::function<void()> changed) {
    // The id is the handle for unwatch. Numbers count upwards, so an id removed during a round is
    // not handed to a newcomer.
    const std::uint64_t id = next_watcher_++;
    watchers_.emplace(id, std::move(changed));
    return id;
}

// An id that is already gone is ignored.
void PermissionStore::unwatch(std::uint64_t id) { watchers_.erase(id); }

}  // namespace plenora::host::gtk
