/*
 * Finds the user's home, settings and download folders from the environment, the password database
 * and the user-dirs.dirs text. A download lookup takes home first, then reads that text from the
 * settings folder, parses it line by line and tests the resulting path on disk. Home is the answer
 * whenever a later step yields nothing usable. Nothing is cached between calls, and the only
 * change to the disk is creating a missing folder inside home.
 */
#include "host/gtk_webkitgtk/folders.hpp"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/platform.hpp"

namespace plenora::host::gtk {

namespace {

std::optional<std::string> absolute_env(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/') return std::nullopt;
    return std::string(value);
}

bool skip_literal(std::string_view& rest, std::string_view literal) {
    if (!rest.starts_with(literal)) return false;
    rest.remove_prefix(literal.size());
    return true;
}

void skip_blanks(std::string_view& rest) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
}

// Text after the closing quote is ignored. A line starting with # fails at the key, and a longer
// key such as XDG_DOWNLOAD_DIRS fails at the equals sign.
std::optional<std::filesystem::path> parse_line(std::string_view line,
                                                const std::filesystem::path& home) {
    skip_blanks(line);
    if (!skip_literal(line, "XDG_DOWNLOAD_DIR")) return std::nullopt;
    skip_blanks(line);
    if (!skip_literal(line, "=")) return std::nullopt;
    skip_blanks(line);
    if (!skip_literal(line, "\"")) return std::nullopt;

    std::string value;
    bool relative_to_home = false;
    if (skip_literal(line, "$HOME")) {
        relative_to_home = true;
        // Only the whole name counts: $HOMES/x is refused, while $HOME alone or $HOME/x passes.
        if (!line.empty() && line.front() != '/' && line.front() != '"') return std::nullopt;
    } else if (line.empty() || line.front() != '/') {
        return std::nullopt;
    }
    bool closed = false;
    while (!line.empty()) {
        char c = line.front();
        line.remove_prefix(1);
        if (c == '"') {
            closed = true;
            break;
        }
        // The escaped character is taken as it is, so an escaped quote joins the value instead of
        // ending it.
        if (c == '\\' && !line.empty()) {
            c = line.front();
            line.remove_prefix(1);
        }
        value.push_back(c);
    }
    if (!closed) return std::nullopt;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    if (!relative_to_home) return std::filesystem::path(value);
    if (value == "/" || value.empty()) return home;
    // Joined as text because the path operator / would drop home before an absolute right side:
    // /home/ann and /Downloads give /home/ann/Downloads.
    return std::filesystem::path(home.string() + value);
}

}  // namespace

std::optional<std::filesystem::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return std::filesystem::path(home);
    if (const char* home = g_get_home_dir(); home && home[0] != '\0')
        return std::filesystem::path(home);
    return std::nullopt;
}

// The fallback must be relative, or joining it would replace home.
std::optional<std::filesystem::path> xdg_base_folder(const char* variable,
                                                     std::string_view fallback) {
    if (auto value = absolute_env(variable)) return std::filesystem::path(*value);
    auto home = home_folder();
    if (!home) return std::nullopt;
    return *home / fallback;
}

std::optional<std::filesystem::path> parse_user_download_dir(std::string_view text,
                                                             const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack a newline; then all that is left goes, as npos + 1 would wrap to
        // 0 and the loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (auto path = parse_line(line, home)) found = std::move(path);
    }
    return found;
}

namespace {

// Compares whole components of the written paths without resolving links: /home/ann2 and
// /home/ann/../bob are not inside /home/ann, while a folder is inside itself.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto normal_path = path.lexically_normal();
    const auto normal_folder = folder.lexically_normal();
    auto it = normal_path.begin();
    for (const auto& part : normal_folder) {
        if (part.empty()) continue;  // the trailing separator's empty component
        if (it == normal_path.end() || *it != part) return false;
        ++it;
    }
    return true;
}

}  // namespace

std::filesystem::path usable_downloads_folder(const std::filesystem::path& configured,
                                              const std::filesystem::path& home) {
    std::error_code error;
    if (std::filesystem::is_directory(configured, error)) return configured;
    // The link itself is examined, so a dangling one counts as existing and gives home; nothing is
    // created through it.
    if (std::filesystem::exists(std::filesystem::symlink_status(configured, error)) ||
        !is_inside(configured, home))
        return home;
    std::filesystem::create_directories(configured, error);
    // The folder is tested again rather than the error code, so a failed creation ends in home.
    return std::filesystem::is_directory(configured, error) ? configured : home;
}

}  // namespace plenora::host::gtk

namespace plenora::host {

std::optional<std::filesystem::path> downloads_folder() {
    // Read afresh every time: the user may change the folder while we run.
    const auto home = gtk::home_folder();
    if (!home) return std::nullopt;
    // Not configured (no user-dirs.dirs, as outside the big desktops, or no
    // entry in it): home, where WebKit and GLib's users save then too.
    const auto config = gtk::xdg_base_folder("XDG_CONFIG_HOME", ".config");
    // The config folder has a value here, since it is none only when home is unknown.
    std::ifstream file(*config / "user-dirs.dirs");
    if (!file) return home;
    std::ostringstream text;
    text << file.rdbuf();
    auto configured = gtk::parse_user_download_dir(text.str(), *home);
    if (!configured) return home;
    return gtk::usable_downloads_folder(*configured, *home);
}

std::optional<std::filesystem::path> roaming_data_folder() {
    return gtk::xdg_base_folder("XDG_CONFIG_HOME", ".config");
}

}  // namespace plenora::host
