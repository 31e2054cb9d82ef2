// Document-start scripts per web view. The engine gives a view built as
// related to another the other's user content manager, so scripts are not
// registered there: a web process extension runs each page's own scripts,
// and this side hands every new web process the page id -> scripts map.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/error.hpp"

namespace plenora::host::gtk {

class DocumentScripts {
public:
    // Hands context's new web processes the map and the extension folder; without a
    // folder no script can run, and a window that has scripts is refused.
    DocumentScripts(WebKitWebContext* context, std::optional<std::filesystem::path> folder);
    ~DocumentScripts();
    DocumentScripts(const DocumentScripts&) = delete;
    DocumentScripts& operator=(const DocumentScripts&) = delete;

    // Before the view's first load: a web process started for it reads the map then.
    // A view related to another joins that one's running process, which read the
    // map before the view existed, so such a view's own scripts would not run.
    void add(WebKitWebView* view, const std::vector<std::string>& scripts);
    void remove(std::uint64_t page_id);

    // Whether a window with these scripts can be built as asked: their page
    // would otherwise run without them, silently.
    Result<void> can_run(const std::vector<std::string>& scripts) const;

private:
    static void on_initialize(WebKitWebContext* context, gpointer self);

    WebKitWebContext* context_;
    std::optional<std::string> folder_;
    std::map<std::uint64_t, std::vector<std::string>> scripts_;
};

}  // namespace plenora::host::gtk
