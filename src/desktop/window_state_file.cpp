/*
 * Turns the text of the state file into a cache and a cache back into text. For reading, the JSON
 * library's SAX parser drives a small state machine that knows at every event whether a label, a
 * record, a field or an ignored value is due. The result is all or nothing: one bad record loses
 * the whole cache, not just that window. Writing is done by hand, and it always emits the complete
 * set of fields because the reader refuses a record object that lacks one. Both directions share
 * the field table, whose order is also the order of the array form.
 */
#include "desktop/window_state_file.hpp"

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <variant>

namespace plenora::desktop {

namespace {

using json = nlohmann::json;

// The record's fields, in the order of the file and of the array form.
enum class Field : std::size_t {
    Width,
    Height,
    X,
    Y,
    PrevX,
    PrevY,
    Maximized,
    Visible,
    Decorated,
    Fullscreen
};
// Must match both the enumerators and the names below, entry for entry: a Field's value serves as
// index into the names, as bit in the reader's seen set and as position in the array form.
constexpr std::size_t field_count = 10;
constexpr std::array<std::string_view, field_count> field_names = {
    "width",  "height",    "x",       "y",         "prev_x",
    "prev_y", "maximized", "visible", "decorated", "fullscreen"};

// The match is exact and case-sensitive; a name that is not found marks an unknown member, which
// the reader ignores.
std::optional<Field> field_named(std::string_view name) {
    for (std::size_t i = 0; i < field_count; ++i)
        if (field_names[i] == name) return static_cast<Field>(i);
    return std::nullopt;
}

// Counts open objects and arrays together. The outermost object is level 1 and a record level 2,
// so an unknown member can nest 126 levels more before the 129th opening is refused.
constexpr std::size_t max_depth = 128;

// A scalar as the SAX parser reports it; anything else is Other.
struct Other {};
using Scalar = std::variant<std::uint64_t, std::int64_t, bool, Other>;

enum class Fit { Stored, Rejected };

// The parser reports non-negative integers as unsigned and negative ones as signed, hence the two
// branches. Nothing is clamped or wrapped: a width of 4294967295 is stored, while 4294967296 is
// rejected, as is an x of 2147483648.
template <class Int>
Fit store_integer(const Scalar& value, Int& out) {
    if (const auto* u = std::get_if<std::uint64_t>(&value)) {
        if (*u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return Fit::Rejected;
        out = static_cast<Int>(*u);
        return Fit::Stored;
    }
    if (const auto* s = std::get_if<std::int64_t>(&value)) {
        // For an unsigned target the lower bound is 0, so a width of -1 ends here instead of
        // turning into a huge number.
        if (*s < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
            *s > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
            return Fit::Rejected;
        out = static_cast<Int>(*s);
        return Fit::Stored;
    }
    return Fit::Rejected;
}

// Only true and false will do; 0, 1 and quoted words are rejected.
Fit store_bool(const Scalar& value, bool& out) {
    const auto* b = std::get_if<bool>(&value);
    if (!b) return Fit::Rejected;
    out = *b;
    return Fit::Stored;
}

Fit store_field(WindowRecord& record, Field field, const Scalar& value) {
    switch (field) {
        case Field::Width:
            return store_integer(value, record.width);
        case Field::Height:
            return store_integer(value, record.height);
        case Field::X:
            return store_integer(value, record.x);
        case Field::Y:
            return store_integer(value, record.y);
        case Field::PrevX:
            return store_integer(value, record.prev_x);
        case Field::PrevY:
            return store_integer(value, record.prev_y);
        case Field::Maximized:
            return store_bool(value, record.maximized);
        case Field::Visible:
            return store_bool(value, record.visible);
        case Field::Decorated:
            return store_bool(value, record.decorated);
        case Field::Fullscreen:
            return store_bool(value, record.fullscreen);
    }
    return Fit::Rejected;
}

// Builds the cache straight from parser events, with no document in between.
// Every callback returns false to reject the whole text.
class StateReader {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return scalar(Other{}); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(number_integer_t value) { return scalar(static_cast<std::int64_t>(value)); }
    bool number_unsigned(number_unsigned_t value) {
        return scalar(static_cast<std::uint64_t>(value));
    }
    // 800.0 and 8e2 are not integers, and neither is anything too big for 64 bits.
    bool number_float(number_float_t, const string_t&) { return scalar(Other{}); }
    bool string(string_t&) { return scalar(Other{}); }
    bool binary(binary_t&) { return scalar(Other{}); }

    // The depth is counted before the state is looked at, so skipped values are limited too.
    bool start_object(std::size_t) {
        if (!enter()) return false;
        switch (state_) {
            case State::Start:
                state_ = State::Labels;
                return true;
            case State::RecordValue:
                begin_record(State::RecordObject);
                return true;
            case State::MemberValue:
                return skip_member();
            case State::Skipping:
                // Objects and arrays share this one counter, as the parser already guarantees that
                // brackets pair up.
                ++skip_;
                return true;
            default:
                return false;
        }
    }

    // An array at the top level falls to the default case and is refused, since only an object can
    // hold labels.
    bool start_array(std::size_t) {
        if (!enter()) return false;
        switch (state_) {
            case State::RecordValue:
                begin_record(State::RecordArray);
                return true;
            case State::MemberValue:
                return skip_member();
            case State::Skipping:
                ++skip_;
                return true;
            default:
                return false;
        }
    }

    bool key(string_t& name) {
        switch (state_) {
            case State::Labels:
                label_ = std::move(name);
                state_ = State::RecordValue;
                return true;
            case State::RecordObject:
                member_ = field_named(name);
                // A known field given twice rejects the text, whereas unknown members may repeat.
                if (member_ && seen_.test(index(*member_))) return false;
                state_ = State::MemberValue;
                return true;
            case State::Skipping:
                return true;
            default:
                return false;
        }
    }

    bool end_object() {
        --depth_;
        switch (state_) {
            case State::Skipping:
                return leave_skipped();
            case State::RecordObject:
                // No default fills a gap. For the same reason, adding a field makes files written
                // before it unreadable in the object form.
                if (!seen_.all()) return false;
                finish_record();
                return true;
            // The outermost object closes here. A plain "{}" takes this path straight away and
            // yields an empty cache, which is a success.
            case State::Labels:
                state_ = State::Done;
                return true;
            default:
                return false;
        }
    }

    bool end_array() {
        --depth_;
        switch (state_) {
            case State::Skipping:
                return leave_skipped();
            case State::RecordArray:
                // Catches an array that is too short; one that is too long is stopped in scalar()
                // at its eleventh value.
                if (position_ != field_count) return false;
                finish_record();
                return true;
            default:
                return false;
        }
    }

    // Returning false makes the library report bad syntax through its result instead of an
    // exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    bool done() const { return state_ == State::Done; }
    // Moves the cache out, so call it once, after done().
    WindowStateCache take() { return std::move(cache_); }

private:
    enum class State {
        Start,
        Labels,
        RecordValue,
        RecordObject,
        RecordArray,
        MemberValue,
        Skipping,
        Done
    };

    static std::size_t index(Field field) { return static_cast<std::size_t>(field); }

    bool enter() { return ++depth_ <= max_depth; }

    // Clears what the previous record left behind, so no field or seen bit carries over to the
    // next window.
    void begin_record(State form) {
        record_ = WindowRecord{};
        seen_.reset();
        position_ = 0;
        state_ = form;
    }

    void finish_record() {
        // A label given twice: the later record wins.
        cache_[label_] = record_;
        state_ = State::Labels;
    }

    // Only an unknown member may hold an object or array; a field must be a scalar.
    bool skip_member() {
        // member_ still holds the result of the last key, and is empty if that name was unknown.
        if (member_) return false;
        // The opening bracket just read counts as the first level. For [{}] the counter goes 1, 2,
        // 1, 0.
        skip_ = 1;
        state_ = State::Skipping;
        return true;
    }

    bool leave_skipped() {
        // Skipping starts only from a member of a record object, so that is always the state to go
        // back to.
        if (--skip_ == 0) state_ = State::RecordObject;
        return true;
    }

    bool scalar(const Scalar& value) {
        switch (state_) {
            case State::MemberValue:
                // Set before the value is judged, because a scalar completes the member at once
                // and the next event is a key or the closing brace.
                state_ = State::RecordObject;
                if (!member_) return true;  // an unknown member, whatever its value
                seen_.set(index(*member_));
                return store_field(record_, *member_, value) == Fit::Stored;
            case State::RecordArray:
                // Must come before the cast below, which would otherwise produce a Field that does
                // not exist.
                if (position_ == field_count) return false;
                return store_field(record_, static_cast<Field>(position_++), value) == Fit::Stored;
            case State::Skipping:
                return true;
            default:
                return false;  // a scalar at the top or as a record
        }
    }

    State state_ = State::Start;
    // Containers open in the whole text, while skip_ counts only those inside an ignored member.
    std::size_t depth_ = 0;
    std::size_t skip_ = 0;
    std::string label_;
    WindowRecord record_;
    // Used by the object form only; the array form relies on position_ instead.
    std::bitset<field_count> seen_;
    std::optional<Field> member_;
    std::size_t position_ = 0;
    WindowStateCache cache_;
};

// The value is written as it is, without quotes or escapes, so it must already be a JSON literal.
// The last field goes without a comma, which JSON does not allow before a closing brace.
void append_field(std::string& out, Field field, std::string_view value, bool last) {
    out += "    \"";
    out += field_names[static_cast<std::size_t>(field)];
    out += "\": ";
    out += value;
    out += last ? "\n" : ",\n";
}

std::string_view text_of(bool value) { return value ? "true" : "false"; }

}  // namespace

std::optional<WindowStateCache> parse_window_state(std::string_view text) {
    // The parser would skip a byte-order mark; the file must not have one.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    StateReader reader;
    // Strict: nothing but whitespace may follow the object.
    const bool parsed = json::sax_parse(text, &reader, json::input_format_t::json, true, false);
    // Both checks must hold before the cache is handed out, so a half-filled one never reaches the
    // caller.
    if (!parsed || !reader.done()) return std::nullopt;
    return reader.take();
}

std::string format_window_state(const WindowStateCache& cache) {
    // Without this case an empty cache would come out as two braces on separate lines.
    if (cache.empty()) return "{}";
    std::string out = "{\n";
    // Counts down to find the last record, the one that gets no comma, whatever order the map
    // yields.
    std::size_t left = cache.size();
    for (const auto& [label, record] : cache) {
        out += "  ";
        // The library's escapes; a label that is not UTF-8 gets U+FFFD rather
        // than making the whole file unreadable.
        out += json(label).dump(-1, ' ', false, json::error_handler_t::replace);
        out += ": {\n";
        append_field(out, Field::Width, std::to_string(record.width), false);
        append_field(out, Field::Height, std::to_string(record.height), false);
        append_field(out, Field::X, std::to_string(record.x), false);
        append_field(out, Field::Y, std::to_string(record.y), false);
        append_field(out, Field::PrevX, std::to_string(record.prev_x), false);
        append_field(out, Field::PrevY, std::to_string(record.prev_y), false);
        append_field(out, Field::Maximized, text_of(record.maximized), false);
        append_field(out, Field::Visible, text_of(record.visible), false);
        append_field(out, Field::Decorated, text_of(record.decorated), false);
        append_field(out, Field::Fullscreen, text_of(record.fullscreen), true);
        out += --left ? "  },\n" : "  }\n";
    }
    out += "}";
    return out;
}

}  // namespace plenora::desktop
