// The one browser environment of the application: a persistent profile, the
// local origin, and the engine settings every web view gets.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>

#include "host/config.hpp"
#include "host/error.hpp"
#include "host/gtk_webkitgtk/gobject_ptr.hpp"

namespace plenora::host::gtk {

// The profile folder, $XDG_DATA_HOME/<identifier>; none without a home folder.
std::optional<std::filesystem::path> profile_folder(const Config& config);

// Website data in $XDG_DATA_HOME/<identifier>, cache in $XDG_CACHE_HOME/<identifier>,
// cookies in a persistent SQLite store in the data folder; spell checking (see
// enable_spelling) once the main loop idles.
Result<gobject_ptr<WebKitWebContext>> make_web_context(const Config& config);

// Settings for one web view: developer tools off, autoplay without a gesture,
// scripts may open windows, WebRTC on.
gobject_ptr<WebKitSettings> make_settings();

// Website policies for one web view: media may autoplay.
gobject_ptr<WebKitWebsitePolicies> make_website_policies();

}  // namespace plenora::host::gtk
