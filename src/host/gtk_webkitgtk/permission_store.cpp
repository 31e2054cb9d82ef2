/*
 * Keeps the user's Allow and Block answers in a map and mirrors them in a JSON file. At
 * construction the text goes through parse_permissions(), whose SAX handler accepts a single shape
 * and otherwise gives up the whole file, so a start yields the complete set of answers or none.
 * decide() weighs a request against those answers and a count of dismissals that lives in memory
 * alone. remember() and dismissed() change that state first and then call the watchers, who can
 * ask decide() again.
 */
#include "host/gtk_webkitgtk/permission_store.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

namespace plenora::host::gtk {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

struct KindName {
    PermissionKind kind;
    std::string_view name;
};
// Used in both directions, by name_of() for writing and kind_named() for reading. A new
// PermissionKind needs a row here: without one it would be written as an empty kind, and the
// reader refuses the whole file over an empty string.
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

// One record's members as read; each may be given once.
struct RecordText {
    std::optional<std::string> site, kind, top_site, answer;
};

std::optional<std::string>* member_of(RecordText& record, std::string_view name) {
    if (name == "site") return &record.site;
    if (name == "kind") return &record.kind;
    if (name == "top_site") return &record.top_site;
    if (name == "answer") return &record.answer;
    return nullptr;
}

// Turns the raw members into a map entry, or none when one is lacking, a word is unknown or
// top_site does not fit the kind. A camera record with a top_site is refused, as is a
// storage_access record without one.
std::optional<std::pair<PermissionKey, PermissionAnswer>> read_record(const RecordText& record) {
    if (!record.site || !record.kind || !record.answer) return std::nullopt;
    const auto kind = kind_named(*record.kind);
    if (!kind) return std::nullopt;
    PermissionAnswer answer;
    if (*record.answer == "allow")
        answer = PermissionAnswer::Allow;
    else if (*record.answer == "block")
        answer = PermissionAnswer::Block;
    else
        return std::nullopt;
    // Only storage access names the visited site, and it always does.
    if (record.top_site.has_value() != (*kind == PermissionKind::StorageAccess))
        return std::nullopt;
    // An empty top_site stands for its absence; decide() builds its keys the same way, and a
    // lookup compares all three members.
    return std::pair{PermissionKey{*record.site, *kind, record.top_site.value_or("")}, answer};
}

// Builds the answers straight from parser events. The file has one shape
// only, {"answers": [{record}, ...]}, and the first thing outside it ends the
// parse there: a refused file costs no more than the bytes up to its fault.
class AnswersReader {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // Every value in the file is a non-empty string member of a record.
    bool null() { return false; }
    bool boolean(bool) { return false; }
    bool number_integer(number_integer_t) { return false; }
    bool number_unsigned(number_unsigned_t) { return false; }
    bool number_float(number_float_t, const string_t&) { return false; }
    bool binary(binary_t&) { return false; }
    bool string(string_t& value) {
        if (state_ != State::MemberValue || value.empty()) return false;
        *member_ = std::move(value);
        state_ = State::Record;
        return true;
    }

    bool start_object(std::size_t) {
        if (state_ == State::Start) {
            state_ = State::Document;
            return true;
        }
        if (state_ != State::Answers) return false;
        // Without the reset the second record's site would look like a repeat of the first one's,
        // and key() would refuse it.
        record_ = {};
        state_ = State::Record;
        return true;
    }
    bool start_array(std::size_t) {
        if (state_ != State::AnswersValue) return false;
        state_ = State::Answers;
        return true;
    }
    bool key(string_t& name) {
        if (state_ == State::Document) {
            if (name != "answers" || seen_answers_) return false;
            seen_answers_ = true;
            state_ = State::AnswersValue;
            return true;
        }
        if (state_ != State::Record) return false;
        member_ = member_of(record_, name);
        if (!member_ || member_->has_value()) return false;
        state_ = State::MemberValue;
        return true;
    }
    bool end_object() {
        if (state_ == State::Document) {
            // An empty object is refused here, while an empty answers list passes and gives an
            // empty map.
            if (!seen_answers_) return false;
            state_ = State::Done;
            return true;
        }
        if (state_ != State::Record) return false;
        auto entry = read_record(record_);
        // The same key twice would leave it to the order which answer holds.
        if (!entry || !answers_.insert(std::move(*entry)).second) return false;
        state_ = State::Answers;
        return true;
    }
    bool end_array() {
        if (state_ != State::Answers) return false;
        state_ = State::Document;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    bool done() const { return state_ == State::Done; }
    PermissionAnswers take() { return std::move(answers_); }

private:
    // A file with one record goes Start, Document, AnswersValue, Answers, Record, then to
    // MemberValue and back to Record for each member, and at the closing brackets Answers,
    // Document, Done. An event that does not fit the state returns false, which stops the parser.
    enum class State { Start, Document, AnswersValue, Answers, Record, MemberValue, Done };

    State state_ = State::Start;
    bool seen_answers_ = false;
    RecordText record_;
    // Set by key() and used by the string() that follows; it points into record_, so the reader
    // must stay in place while it parses.
    std::optional<std::string>* member_ = nullptr;
    PermissionAnswers answers_;
};

// An opaque origin is written as the word null, which unrelated pages share, so no answer may be
// tied to it.
bool is_web_origin(std::string_view site) { return !site.empty() && site != "null"; }

// Dismissed this often, a question is not put again in the run.
constexpr unsigned kDismissalsBeforeQuiet = 3;

}  // namespace

std::optional<PermissionAnswers> parse_permissions(std::string_view text) {
    try {
        AnswersReader reader;
        // Strict: nothing but whitespace may follow the object.
        const bool parsed = json::sax_parse(text, &reader, json::input_format_t::json,
                                            /*strict=*/true, /*ignore_comments=*/false);
        if (!parsed || !reader.done()) return std::nullopt;
        return reader.take();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string format_permissions(const PermissionAnswers& answers) {
    ordered_json records = ordered_json::array();
    for (const auto& [key, answer] : answers) {
        ordered_json record;
        record["site"] = key.site;
        record["kind"] = std::string(name_of(key.kind));
        if (key.kind == PermissionKind::StorageAccess) record["top_site"] = key.top_site;
        record["answer"] = answer == PermissionAnswer::Allow ? "allow" : "block";
        records.push_back(std::move(record));
    }
    ordered_json document;
    document["answers"] = std::move(records);
    // With the replace handler a site that is not valid UTF-8 has its bad bytes replaced; the
    // default handler would throw from dump().
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::string prompt_words(std::span<const PermissionKind> kinds, std::string_view top_site) {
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
        case PermissionKind::Microphone:
        case PermissionKind::Camera:
            break;
    }
    return {};
}

// The web's spelling, not the file's: geolocation here is location there, and clipboard-read is
// clipboard_read. Storage access has no entry, so on_query() leaves it to the engine.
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
    if (const auto text = read_text_file(file_, permissions_max_bytes))
        if (auto answers = parse_permissions(*text)) answers_ = std::move(*answers);
}

std::optional<PermissionAnswer> PermissionStore::answer(const PermissionKey& key) const {
    const auto found = answers_.find(key);
    if (found == answers_.end()) return std::nullopt;
    return found->second;
}

// Goes through the kinds in order, and one refusal settles the whole request. With the microphone
// allowed and the camera unanswered, a request for both gives Ask with the camera alone; were the
// camera blocked, it would give Deny. Nothing is changed here, so callers may repeat the question.
PermissionDecision PermissionStore::decide(std::string_view site,
                                           std::span<const PermissionKind> kinds,
                                           std::string_view top_site) const {
    if (!is_web_origin(site) || kinds.empty()) return {Resolution::Deny, {}};
    PermissionDecision decision{Resolution::Allow, {}};
    for (const PermissionKind kind : kinds) {
        const std::string top(kind == PermissionKind::StorageAccess ? top_site
                                                                    : std::string_view{});
        const PermissionKey key{std::string(site), kind, top};
        const auto known = answer(key);
        if (known == PermissionAnswer::Block) return {Resolution::Deny, {}};
        // Block has returned above, so a known answer is Allow. It is taken before the dismissals
        // are looked at, so an Allow outweighs them.
        if (known) continue;
        const auto dismissed = dismissals_.find(key);
        // Counts 1 and 2 still lead to a prompt; at 3 the request is denied.
        if (dismissed != dismissals_.end() && dismissed->second >= kDismissalsBeforeQuiet)
            return {Resolution::Deny, {}};
        decision.ask.push_back(kind);
    }
    if (!decision.ask.empty()) decision.resolution = Resolution::Ask;
    return decision;
}

bool PermissionStore::media_devices_visible(std::string_view site) const {
    const std::string key(site);
    return answer({key, PermissionKind::Microphone, {}}) == PermissionAnswer::Allow ||
           answer({key, PermissionKind::Camera, {}}) == PermissionAnswer::Allow;
}

Result<void> PermissionStore::remember(std::span<const PermissionKey> keys,
                                       PermissionAnswer answer) {
    // A new answer replaces an earlier one for the same key. The map is changed before the file is
    // written from it and before the watchers look at it.
    for (const auto& key : keys) answers_[key] = answer;
    Result<void> written = steps_ ? replace_file(file_, format_permissions(answers_), *steps_)
                                  : fail("no way to write the permissions file");
    tell_watchers();
    return written;
}

void PermissionStore::dismissed(std::span<const PermissionKey> keys) {
    for (const auto& key : keys) ++dismissals_[key];
    tell_watchers();
}

// Works from a copy of the ids, because a callback that changes watchers_ could invalidate an
// iterator held across the call. A watcher added during the round has no id in the copy and is
// first called in the next one.
void PermissionStore::tell_watchers() {
    // A watcher may add or remove watchers; each one still there is called once.
    std::vector<std::uint64_t> ids;
    for (const auto& [id, changed] : watchers_) ids.push_back(id);
    for (const auto id : ids) {
        const auto found = watchers_.find(id);
        if (found == watchers_.end()) continue;
        // A copy, because a watcher that removes itself erases the stored function while it is
        // still running.
        const auto changed = found->second;
        changed();
    }
}

std::uint64_t PermissionStore::watch(std::function<void()> changed) {
    // Ids count up from 1 and are not reused, so an id removed in the middle of a round cannot
    // lead to a newer watcher.
    const std::uint64_t id = next_watcher_++;
    watchers_.emplace(id, std::move(changed));
    return id;
}

void PermissionStore::unwatch(std::uint64_t id) { watchers_.erase(id); }

}  // namespace plenora::host::gtk
