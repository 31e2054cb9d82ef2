// The basic URL parser: URL Standard, #concept-basic-url-parser
//
// The parser writes the serialization straight into the result's one string,
// component by component in serialization order, so a parse allocates that
// string and nothing else unless the input needs cleaning or the host needs
// IDNA. States keep the Standard's names; a state consumes whole runs of input
// where the Standard steps one code point at a time.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "host/url/chars.hpp"
#include "host/url/host.hpp"
#include "host/url/url.hpp"

namespace plenora::url::detail {
namespace {

using Failure = unexpected<ParseError>;
constexpr Failure kFailure{ParseError::Failure};

// Everything but NotSpecial counts as special, because special() tests only for inequality with
// it.
enum class Scheme { NotSpecial, Http, Https, Ws, Wss, Ftp, File };

// Switching on the length first leaves at most two comparisons. The match is case-sensitive, so
// the scheme must already be lower-case and come without its colon.
Scheme classify(std::string_view scheme) {
    switch (scheme.size()) {
        case 2:
            if (scheme == "ws") return Scheme::Ws;
            break;
        case 3:
            if (scheme == "wss") return Scheme::Wss;
            if (scheme == "ftp") return Scheme::Ftp;
            break;
        case 4:
            if (scheme == "http") return Scheme::Http;
            if (scheme == "file") return Scheme::File;
            break;
        case 5:
            if (scheme == "https") return Scheme::Https;
            break;
        default:
            break;
    }
    return Scheme::NotSpecial;
}

std::uint32_t default_port(Scheme scheme) {
    switch (scheme) {
        case Scheme::Http:
        case Scheme::Ws:
            return 80;
        case Scheme::Https:
        case Scheme::Wss:
            return 443;
        case Scheme::Ftp:
            return 21;
        default:
            // No port can equal this value, since port_state stops at 65535, so a port on a file
            // or non-special URL is written out even if it is 80.
            return UINT32_MAX;
    }
}

// Every byte that one component or another percent-encodes.
constexpr ByteSet kAnyEncodeSet = kUserinfoSet.with("'");
// Checked right after a host is written and before its end offset is taken, because here() narrows
// the size to 32 bits.
constexpr std::size_t kMaxHref = UINT32_MAX - 64;

// Without the cast, bytes from 0x80 up would be negative where char is signed and would be trimmed
// as controls.
constexpr bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
constexpr bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// URL Standard, #windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
    // Both "C:" and "C|" qualify; path_state later rewrites the bar to a colon.
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// URL Standard, #start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view s) {
    // The letter must stand alone as a segment: "C:" and "C:/x" match, "C:x" does not.
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// URL Standard, #single-dot-path-segment
bool is_single_dot(std::string_view s) {
    // Besides ".", the escapes "%2e" and "%2E" count as a dot; setting bit 0x20 folds the case of
    // the last letter.
    return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}
bool is_double_dot(std::string_view s) {
    // The length tells the spellings apart: 2 for "..", 4 for ".%2e" or "%2e.", and 6 for
    // "%2e%2e".
    switch (s.size()) {
        case 2:
            return s == "..";
        case 4:
            return (s[0] == '.' && is_single_dot(s.substr(1))) ||
                   (s[3] == '.' && is_single_dot(s.substr(0, 3)));
        case 6:
            return is_single_dot(s.substr(0, 3)) && is_single_dot(s.substr(3));
        default:
            return false;
    }
}

}  // namespace

// Parses one input, once. run() enters the first state, and each state advances p_, appends to
// url_.href_ and returns the result of the next state, so the chain of calls is the state machine.
// Offsets are taken from the current length of the output, which is why components must be written
// in serialization order. States that consume a delimiter leave it to the next state to write it:
// path_state writes "/", query_state "?" and fragment_state "#".
class Parser {
public:
    Parser(std::string_view input, const Url* base) : base_(base) {
        // Leading and trailing C0 control or space go; ASCII tab and newline go anywhere.
        std::size_t begin = 0, end = input.size();
        while (begin < end && is_c0_or_space(input[begin])) ++begin;
        while (end > begin && is_c0_or_space(input[end - 1])) --end;
        in_ = input.substr(begin, end - begin);
        if (std::any_of(in_.begin(), in_.end(), is_tab_or_newline)) {
            // Short inputs are cleaned on the stack: a parse allocates the result only.
            char* clean = in_.size() <= sizeof small_ ? small_ : nullptr;
            if (clean == nullptr) {
                // Sized for the uncleaned text, which is an upper bound, as cleaning only removes
                // bytes.
                large_.resize(in_.size());
                clean = large_.data();
            }
            std::size_t length = 0;
            for (char c : in_)
                if (!is_tab_or_newline(c)) clean[length++] = c;
            // From here on in_ points into this object's own buffer, so the Parser must stay where
            // it is while it runs.
            in_ = std::string_view(clean, length);
        }
    }

    expected<Url, ParseError> run() {
        // Offsets are 32-bit: with these limits a serialization stays below
        // 4 GiB (a byte grows to nine at most, as an encoded U+FFFD), and only
        // a host, checked as it is written, can grow further.
        if (in_.size() > UINT32_MAX / 16) return kFailure;
        // The base's size counts toward the same 32-bit bound, since its parts are copied into the
        // output.
        if (base_ != nullptr && (base_->href_.empty() || base_->href_.size() > UINT32_MAX / 4))
            return kFailure;  // a default-constructed Url is no base
        // Room for the whole serialization at once: every byte that some
        // component may percent-encode grows by two, and the serializer adds
        // a few characters ("//", "/", "/.", a dotted IPv4 address).
        std::size_t encodable = 0;
        for (char c : in_) encodable += kAnyEncodeSet.contains(c) ? 1 : 0;
        out().reserve(in_.size() + 2 * encodable + (base_ != nullptr ? base_->href_.size() : 0) +
                      24);
        if (auto done = scheme_start_state(); !done) return kFailure;
        // Comes after all the states, because it inserts text and shifts the offsets they
        // recorded.
        finish();
        // The result is moved out, so run() can be called only once for each Parser.
        return std::move(url_);
    }

private:
    using Step = expected<void, ParseError>;

    std::string& out() { return url_.href_; }
    std::uint32_t here() { return static_cast<std::uint32_t>(url_.href_.size()); }
    bool special() const { return scheme_ != Scheme::NotSpecial; }
    bool at_end() const { return p_ >= in_.size(); }
    // Gives '\0' at the end, but an input may contain that byte too; at_end() is what tells the
    // two apart.
    char c() const { return p_ < in_.size() ? in_[p_] : '\0'; }
    // The clamp keeps substr from throwing should p_ lie past the end.
    std::string_view remaining() const { return in_.substr(std::min(p_, in_.size())); }
    // Depends on scheme_, so it gives the right answer for a backslash only after set_scheme has
    // run.
    bool is_slash(char ch) const { return ch == '/' || (special() && ch == '\\'); }

    // --- Writing components -------------------------------------------------

    void set_scheme(std::string_view lower_scheme_with_colon) {
        out().append(lower_scheme_with_colon);
        // Index of the colon: for "http:" it is 4, and all the offsets below become 5. With every
        // later component empty at that point, a URL without an authority has valid offsets too.
        url_.scheme_end_ = here() - 1;
        scheme_ = classify(std::string_view(out()).substr(0, url_.scheme_end_));
        const std::uint32_t after = here();
        url_.username_start_ = url_.username_end_ = url_.password_start_ = url_.password_end_ =
            url_.host_start_ = url_.host_end_ = url_.authority_end_ = url_.path_start_ = after;
    }

    void copy_base_scheme() {
        // The + 1 takes the colon along. This also sets scheme_, which special() and the states
        // that follow rely on.
        set_scheme(std::string_view(base_->href_).substr(0, base_->scheme_end_ + 1));
    }

    // Username, password, host and port of the base; the output so far is the
    // base's scheme, so the offsets carry over unchanged.
    void copy_base_authority() {
        // Copies from after the colon up to authority_end_, so "//", "@" and the port come along.
        // A "/." that finish() put before the base's path lies between authority_end_ and
        // path_start_ and is left behind; finish() adds it again if the new path needs it.
        out().append(base_->href_, base_->scheme_end_ + 1,
                     base_->authority_end_ - base_->scheme_end_ - 1);
        url_.username_start_ = base_->username_start_;
        url_.username_end_ = base_->username_end_;
        url_.password_start_ = base_->password_start_;
        url_.password_end_ = base_->password_end_;
        url_.host_start_ = base_->host_start_;
        url_.host_end_ = base_->host_end_;
        url_.host_kind_ = base_->host_kind_;
        url_.port_ = base_->port_;
        start_path();
    }

    void copy_base_path() {
        const std::uint32_t end = base_path_end();
        out().append(base_->href_, base_->path_start_, end - base_->path_start_);
        url_.opaque_path_ = base_->opaque_path_;
    }

    void copy_base_query() {
        // Without a query query_start_ stays npos, which keeps "no query" distinct from the empty
        // query of a bare "?".
        if (base_->query_start_ == Url::npos) return;
        const std::uint32_t end = base_->fragment_start_ != Url::npos
                                      ? base_->fragment_start_
                                      : static_cast<std::uint32_t>(base_->href_.size());
        url_.query_start_ = here();
        // query_start_ is the position of the "?", so the mark is copied with the query.
        out().append(base_->href_, base_->query_start_, end - base_->query_start_);
    }

    // The path ends at whichever comes first: the query, the fragment or the end of the string.
    std::uint32_t base_path_end() const {
        if (base_->query_start_ != Url::npos) return base_->query_start_;
        if (base_->fragment_start_ != Url::npos) return base_->fragment_start_;
        return static_cast<std::uint32_t>(base_->href_.size());
    }

    // The two offsets are equal until finish() puts "/." between them.
    void start_path() { url_.authority_end_ = url_.path_start_ = here(); }

    // A host that is present (maybe empty) is serialized after "//".
    void begin_empty_host() {
        // After "file:" the offsets all become 7, just past the slashes.
        out().append("//");
        url_.username_start_ = url_.username_end_ = url_.password_start_ = url_.password_end_ =
            url_.host_start_ = url_.host_end_ = here();
        url_.host_kind_ = HostKind::Empty;
        start_path();
    }

    // URL Standard, #shorten-a-urls-path
    void shorten_path() {
        std::string& s = out();
        const std::string_view path = std::string_view(s).substr(url_.path_start_);
        // A path that is just a drive, such as "/C:", is kept, so that ".." cannot climb above the
        // drive.
        if (scheme_ == Scheme::File && path.size() == 3 && path[0] == '/' &&
            is_normalized_windows_drive_letter(path.substr(1)))
            return;
        const std::size_t slash = path.rfind('/');
        // Cuts from the last slash on: "/a/b" becomes "/a", and "/a" becomes empty. The caller
        // adds the next slash.
        if (slash != std::string_view::npos) s.resize(url_.path_start_ + slash);
    }

    // --- States ------------------------------------------------------------

    Step scheme_start_state() {
        if (is_ascii_alpha(c())) return scheme_state();
        return no_scheme_state();
    }

    Step scheme_state() {
        std::size_t end = 0;
        while (end < in_.size() && (is_ascii_alpha(in_[end]) || is_ascii_digit(in_[end]) ||
                                    in_[end] == '+' || in_[end] == '-' || in_[end] == '.'))
            ++end;
        // Nothing has been written and p_ has not moved, so the text can be read again as a
        // relative reference.
        if (end == in_.size() || in_[end] != ':') return no_scheme_state();
        for (std::size_t i = 0; i < end; ++i) out().push_back(to_lower(in_[i]));
        out().push_back(':');
        // The scheme and its colon are already in the output, so the call appends nothing and only
        // records the offsets and the kind.
        set_scheme({});
        p_ = end + 1;
        if (scheme_ == Scheme::File) return file_state();
        if (special()) {
            // With a base of the same scheme, "http:x" is relative to that base; without one, x is
            // read as the host.
            if (base_ != nullptr && base_->scheme() == url_.scheme())
                return special_relative_or_authority_state();
            return special_authority_slashes_state();
        }
        if (c() == '/' && !at_end()) {
            ++p_;
            return path_or_authority_state();
        }
        // No slash follows the scheme, as in "mailto:x", so the rest is one opaque string without
        // segments.
        url_.opaque_path_ = true;
        start_path();
        return opaque_path_state();
    }

    Step no_scheme_state() {
        p_ = 0;
        // Nothing can be resolved against an opaque path except a fragment, which leaves the path
        // as it is.
        if (base_ == nullptr || (base_->opaque_path_ && c() != '#')) return kFailure;
        copy_base_scheme();
        if (base_->opaque_path_) {
            start_path();
            copy_base_path();
            copy_base_query();
            // Skips the "#", which fragment_state writes itself.
            ++p_;
            return fragment_state();
        }
        if (scheme_ != Scheme::File) return relative_state();
        return file_state();
    }

    Step special_relative_or_authority_state() {
        // Only two forward slashes start an authority here; "http:/x" is resolved against the
        // base.
        if (c() == '/' && remaining().substr(0, 2) == "//") {
            p_ += 2;
            return special_authority_ignore_slashes_state();
        }
        return relative_state();
    }

    Step path_or_authority_state() {
        if (c() == '/' && !at_end()) {
            ++p_;
            return authority_state();
        }
        // The one slash after the scheme was consumed, and path_state writes it again: "foo:/bar"
        // keeps its path "/bar".
        start_path();
        return path_state();
    }

    Step relative_state() {
        if (!at_end() && is_slash(c())) {
            ++p_;
            return relative_slash_state();
        }
        // Authority and path are copied before the next character is examined, as each branch
        // below needs them; the branch decides how much of the path and query stays.
        copy_base_authority();
        copy_base_path();
        if (at_end()) {
            // An empty reference gives the base without its fragment.
            copy_base_query();
            return {};
        }
        if (c() == '?') {
            // A new query replaces the base's query, which has not been copied.
            ++p_;
            return query_state();
        }
        if (c() == '#') {
            copy_base_query();
            ++p_;
            return fragment_state();
        }
        // Drops the base's last segment: base path "/a/b" with "c" becomes "/a", and path_state
        // makes it "/a/c".
        shorten_path();
        return path_state();
    }

    Step relative_slash_state() {
        if (!at_end() && is_slash(c())) {
            ++p_;
            // For a special scheme any further slashes are skipped; for others a third slash
            // already ends an empty host.
            return special() ? special_authority_ignore_slashes_state() : authority_state();
        }
        // One slash alone keeps the base's host and port and replaces the whole path.
        copy_base_authority();
        return path_state();
    }

    Step special_authority_slashes_state() {
        if (c() == '/' && remaining().substr(0, 2) == "//") p_ += 2;
        return special_authority_ignore_slashes_state();
    }

    Step special_authority_ignore_slashes_state() {
        while (!at_end() && (c() == '/' || c() == '\\')) ++p_;
        return authority_state();
    }

    // The authority, host and port states: the authority runs to the first
    // "/", "?" or "#" ("\" too when special); its last "@" ends the userinfo.
    Step authority_state() {
        out().append("//");
        std::size_t end = p_;
        while (end < in_.size() && !is_slash(in_[end]) && in_[end] != '?' && in_[end] != '#') ++end;
        const std::string_view authority = in_.substr(p_, end - p_);
        url_.username_start_ = here();
        // Taking the last "@" leaves earlier ones in the userinfo, where they are encoded: "a@b@c"
        // has the username "a%40b" and the host "c".
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            const std::string_view userinfo = authority.substr(0, at);
            const std::size_t colon = userinfo.find(':');
            // Without a colon the count is npos, and the whole userinfo becomes the username.
            percent_encode(out(), userinfo.substr(0, colon), kUserinfoSet);
            url_.username_end_ = url_.password_start_ = url_.password_end_ = here();
            if (colon != std::string_view::npos) {
                out().push_back(':');
                url_.password_start_ = here();
                percent_encode(out(), userinfo.substr(colon + 1), kUserinfoSet);
                url_.password_end_ = here();
                if (url_.password_end_ == url_.password_start_) {
                    // An empty password leaves no trace, so "u:@h" is written as "u@h", and both
                    // password offsets return to the end of the username.
                    out().pop_back();
                    url_.password_start_ = url_.password_end_ = url_.username_end_;
                }
            }
            // With username and password both empty, as in "@h", the "@" is dropped too.
            if (here() != url_.username_start_) out().push_back('@');
            p_ += at + 1;
            if (p_ == end) return kFailure;  // credentials without a host
        } else {
            url_.username_end_ = url_.password_start_ = url_.password_end_ = here();
        }
        return host_state(end);
    }

    Step host_state(std::size_t end) {
        std::size_t colon = p_;
        // Colons inside brackets belong to an IPv6 address, so in "[::1]:80" only the last colon
        // starts the port.
        bool inside_brackets = false;
        for (; colon < end; ++colon) {
            const char ch = in_[colon];
            if (ch == ':' && !inside_brackets) break;
            if (ch == '[') inside_brackets = true;
            if (ch == ']') inside_brackets = false;
        }
        const std::string_view host = in_.substr(p_, colon - p_);
        if (host.empty() && (colon < end || special())) return kFailure;
        url_.host_start_ = here();
        auto kind = parse_host(host, special() ? HostSyntax::Special : HostSyntax::Opaque, out());
        // A partly written host needs no undoing, because a failure discards the whole output.
        if (!kind || out().size() > kMaxHref) return kFailure;
        url_.host_kind_ = *kind;
        url_.host_end_ = here();
        if (colon < end) {
            if (auto done = port_state(in_.substr(colon + 1, end - colon - 1)); !done)
                return kFailure;
        }
        p_ = end;
        start_path();
        return path_start_state();
    }

    Step port_state(std::string_view digits) {
        // A colon with nothing after it means the same as no port.
        if (digits.empty()) return {};
        std::uint32_t port = 0;
        for (char ch : digits) {
            if (!is_ascii_digit(ch)) return kFailure;
            port = port * 10 + static_cast<std::uint32_t>(ch - '0');
            // Testing at each digit keeps port at 655359 or less before the test, so a long run of
            // digits cannot overflow.
            if (port > 65535) return kFailure;
        }
        if (port == default_port(scheme_)) return {};
        url_.port_ = static_cast<std::uint16_t>(port);
        out().push_back(':');
        out().append(std::to_string(port));
        return {};
    }

    Step file_state() {
        // Holds unless a base or a parsed host replaces it later.
        url_.host_kind_ = HostKind::Empty;
        if (!at_end() && (c() == '/' || c() == '\\')) {
            ++p_;
            return file_slash_state();
        }
        // From here a file base is handled as in relative_state, except for drive letters.
        if (base_ != nullptr && base_->scheme() == "file") {
            copy_base_authority();
            copy_base_path();
            if (at_end()) {
                copy_base_query();
                return {};
            }
            if (c() == '?') {
                ++p_;
                return query_state();
            }
            if (c() == '#') {
                copy_base_query();
                ++p_;
                return fragment_state();
            }
            if (!starts_with_windows_drive_letter(remaining())) {
                shorten_path();
            } else {
                out().resize(url_.path_start_);
            }
            return path_state();
        }
        begin_empty_host();
        return path_state();
    }

    Step file_slash_state() {
        if (!at_end() && (c() == '/' || c() == '\\')) {
            ++p_;
            return file_host_state();
        }
        begin_empty_host();
        if (base_ != nullptr && base_->scheme() == "file") {
            // The base's host goes right after the "//" just written, and start_path must run
            // again because the host moved the start of the path.
            url_.host_start_ = here();
            out().append(base_->href_, base_->host_start_, base_->host_end_ - base_->host_start_);
            url_.host_end_ = here();
            url_.host_kind_ = base_->host_kind_;
            start_path();
            if (!starts_with_windows_drive_letter(remaining())) {
                const std::string_view base_path =
                    std::string_view(base_->href_)
                        .substr(base_->path_start_, base_path_end() - base_->path_start_);
                if (base_path.size() >= 3 && base_path[0] == '/' &&
                    is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
                    (base_path.size() == 3 || base_path[3] == '/'))
                    out().append(base_path.substr(0, 3));
            }
        }
        return path_state();
    }

    Step file_host_state() {
        std::size_t end = p_;
        while (end < in_.size() && in_[end] != '/' && in_[end] != '\\' && in_[end] != '?' &&
               in_[end] != '#')
            ++end;
        const std::string_view host = in_.substr(p_, end - p_);
        begin_empty_host();
        if (is_windows_drive_letter(host)) return path_state();  // the letter begins the path
        if (!host.empty()) {
            auto kind = parse_host(host, HostSyntax::Special, out());
            if (!kind || out().size() > kMaxHref) return kFailure;
            url_.host_kind_ = *kind;
            // Compared after parsing, when the host is in lower case, so "LOCALHOST" is dropped as
            // well.
            if (std::string_view(out()).substr(url_.host_start_) == "localhost") {
                out().resize(url_.host_start_);
                url_.host_kind_ = HostKind::Empty;
            }
            // Must follow the removal of "localhost", or the offset would point past the shortened
            // output.
            url_.host_end_ = here();
            start_path();
        }
        p_ = end;
        return path_start_state();
    }

    Step path_start_state() {
        if (special()) {
            if (!at_end() && is_slash(c())) ++p_;
            return path_state();
        }
        if (at_end()) return {};
        if (c() == '?') {
            ++p_;
            return query_state();
        }
        if (c() == '#') {
            ++p_;
            return fragment_state();
        }
        if (c() == '/') ++p_;
        return path_state();
    }

    // Each segment is written as "/" and its encoded text, then undone if it
    // turns out to be a dot segment.
    Step path_state() {
        std::string& s = out();
        for (;;) {
            // Position of the slash about to be written; resizing to it removes the slash and the
            // segment together.
            const std::size_t segment = s.size();
            s.push_back('/');
            std::size_t end = p_;
            while (end < in_.size() && !is_slash(in_[end]) && in_[end] != '?' && in_[end] != '#')
                ++end;
            // Dot segments are looked for after encoding, in the text as it stands in the output.
            percent_encode(s, in_.substr(p_, end - p_), kPathSet);
            p_ = end;
            const bool slash = !at_end() && is_slash(c());
            const std::string_view text = std::string_view(s).substr(segment + 1);
            // For a final "..", "/a/b/.." is cut to "/a/b", shortened to "/a", and then given a
            // slash to make "/a/". When more segments follow, the next round writes that slash.
            if (is_double_dot(text)) {
                s.resize(segment);
                shorten_path();
                if (!slash) s.push_back('/');
            } else if (is_single_dot(text)) {
                s.resize(segment);
                if (!slash) s.push_back('/');
            } else if (scheme_ == Scheme::File && segment == url_.path_start_ &&
                       is_windows_drive_letter(text)) {
                // Only the first segment of a file path is changed: segment is the slash, segment
                // + 1 the letter, and segment + 2 the ":" or "|".
                s[segment + 2] = ':';
            }
            if (!slash) break;
            ++p_;
        }
        if (at_end()) return {};
        ++p_;
        // The loop stops only at the end, "?" or "#", so whatever is not a "?" here starts the
        // fragment.
        return in_[p_ - 1] == '?' ? query_state() : fragment_state();
    }

    // URL Standard, #cannot-be-a-base-url-path-state
    Step opaque_path_state() {
        std::size_t end = p_;
        while (end < in_.size() && in_[end] != '?' && in_[end] != '#') ++end;
        std::string_view path = in_.substr(p_, end - p_);
        // Spaces that would end the path before a query or fragment are dropped,
        // as they are at the end of the input.
        if (end < in_.size())
            while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
        // Only controls and non-ASCII bytes are encoded, so spaces inside an opaque path stay as
        // they are.
        percent_encode(out(), path, kC0ControlSet);
        p_ = end;
        if (at_end()) return {};
        ++p_;
        return in_[p_ - 1] == '?' ? query_state() : fragment_state();
    }

    Step query_state() {
        url_.query_start_ = here();
        out().push_back('?');
        std::size_t end = p_;
        while (end < in_.size() && in_[end] != '#') ++end;
        // Special schemes use a set of their own for the query, so scheme_ must be set by now.
        percent_encode(out(), in_.substr(p_, end - p_), special() ? kSpecialQuerySet : kQuerySet);
        p_ = end;
        if (at_end()) return {};
        ++p_;
        return fragment_state();
    }

    Step fragment_state() {
        url_.fragment_start_ = here();
        out().push_back('#');
        // Takes all that is left, so a second "#" is part of the fragment.
        percent_encode(out(), remaining(), kFragmentSet);
        p_ = in_.size();
        return {};
    }

    // A path that would read as an authority ("//x" without a host) is kept
    // apart from it by "/." (URL Standard, #url-serializing).
    void finish() {
        // With a host, even an empty one, "//" has been written already and the path cannot be
        // mistaken for an authority.
        if (url_.host_kind_ == HostKind::None && !url_.opaque_path_) {
            const std::string_view path = std::string_view(out()).substr(url_.path_start_);
            if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
                // In "a:/.//b" the dot segment is dropped and leaves the path "//b"; the insertion
                // restores "a:/.//b". authority_end_ stays where it is, while the path and
                // everything after it move by two.
                out().insert(url_.path_start_, "/.");
                url_.path_start_ += 2;
                if (url_.query_start_ != Url::npos) url_.query_start_ += 2;
                if (url_.fragment_start_ != Url::npos) url_.fragment_start_ += 2;
            }
        }
    }

    // Views the caller's text or, after cleaning, small_ or large_; the caller's input must
    // outlive the parse.
    std::string_view in_;
    char small_[1024];
    std::string large_;
    // Index of the next unread byte of in_.
    std::size_t p_ = 0;
    // May be null. It is read during the parse and not owned, so it must live until run() returns.
    const Url* base_;
    Url url_;
    Scheme scheme_ = Scheme::NotSpecial;
};

}  // namespace plenora::url::detail

namespace plenora::url {

// A null base means that the input must carry its own scheme. The base is only read, and the
// returned Url holds its own string.
expected<Url, ParseError> parse(std::string_view input, const Url* base) {
    // Memory running out for a long input is a failure like any other, not an
    // exception for the caller.
    try {
        return detail::Parser(input, base).run();
    } catch (const std::bad_alloc&) {
        return unexpected(ParseError::Failure);
    }
}

}  // namespace plenora::url
