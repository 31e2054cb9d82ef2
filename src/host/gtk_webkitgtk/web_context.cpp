/*
 * Builds what web views share: the browser profile, the context on top of it, the view settings
 * and the website policies. make_web_context works in order, from the data and cache folders to
 * the data manager, the context, cookie storage and the local origin, and leaves spell checking to
 * the main loop. A missing base folder is the one failure it reports.
 */
#include "host/gtk_webkitgtk/web_context.hpp"

#include <filesystem>
#include <string>

#include "host/gtk_webkitgtk/folders.hpp"
#include "host/gtk_webkitgtk/local_origin.hpp"
#include "host/gtk_webkitgtk/spelling.hpp"

namespace plenora::host::gtk {

std::optional<std::filesystem::path> profile_folder(const Config& config) {
    const auto data = xdg_base_folder("XDG_DATA_HOME", ".local/share");
    if (!data) return std::nullopt;
    return *data / config.identifier;
}

Result<gobject_ptr<WebKitWebContext>> make_web_context(const Config& config) {
    const auto data = profile_folder(config);
    const auto cache = xdg_base_folder("XDG_CACHE_HOME", ".cache");
    if (!data || !cache) return fail("no home folder for the browser profile");
    const std::string data_dir = data->string();
    const std::string cache_dir = (*cache / config.identifier).string();

    // The context takes its folders from this manager at construction, so the manager has to come
    // first.
    auto manager = gobject_ptr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", cache_dir.c_str(), nullptr));
    auto context = gobject_ptr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));

    // A folder that cannot be made does not stop the start: the error is dropped and the context
    // is still returned.
    std::error_code ignored;
    std::filesystem::create_directories(data_dir, ignored);
    const std::string cookies = (std::filesystem::path(data_dir) / "cookies.sqlite").string();
    // WebKitGTK keeps cookies in memory unless given a file, so without this call logins would end
    // with the process.
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    // Registered before the caller gets the context, so no view can load a page from it earlier.
    register_local_origin(context.get(), config.assets);
    // Loading the dictionaries takes ~50 ms: done once the main loop has nothing else to
    // do, while the first window's web process starts, rather than before it starts.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer web_context) {
            // Runs once. The idle source holds its own reference to the context, released with the
            // source, so the pointer is valid even if the caller has let go.
            enable_spelling(WEBKIT_WEB_CONTEXT(web_context));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(context.get()), g_object_unref);
    return context;
}

gobject_ptr<WebKitSettings> make_settings() {
    auto settings = gobject_ptr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    // Lets scripts open windows without a user gesture.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
    // Off by default in WebKitGTK; calls need RTCPeerConnection.
    webkit_settings_set_enable_webrtc(settings.get(), TRUE);
    return settings;
}

// Allows autoplay with sound as the site policy, alongside the gesture requirement that
// make_settings switches off.
gobject_ptr<WebKitWebsitePolicies> make_website_policies() {
    return gobject_ptr<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
}

}  // namespace plenora::host::gtk
