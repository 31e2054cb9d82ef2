#include "host/gtk_webkitgtk/document_scripts.hpp"

#include "host/gtk_webkitgtk/web_extension/page_scripts.hpp"

namespace plenora::host::gtk {

DocumentScripts::DocumentScripts(WebKitWebContext* context,
                                 std::optional<std::filesystem::path> folder)
    : context_(context) {
    if (folder) folder_ = folder->string();
    g_signal_connect(context_, "initialize-web-extensions", G_CALLBACK(on_initialize), this);
}

DocumentScripts::~DocumentScripts() { g_signal_handlers_disconnect_by_data(context_, this); }

void DocumentScripts::add(WebKitWebView* view, const std::vector<std::string>& scripts) {
    if (scripts.empty()) return;
    scripts_[webkit_web_view_get_page_id(view)] = scripts;
}

void DocumentScripts::remove(std::uint64_t page_id) { scripts_.erase(page_id); }

Result<void> DocumentScripts::can_run(const std::vector<std::string>& scripts) const {
    if (scripts.empty() || folder_) return {};
    return fail(std::string("document-start scripts cannot run: the web process extension ") +
                kExtensionLibrary + " is not beside the program");
}

// Emitted before each new web process starts, a process swap on a cross-site
// navigation included; page ids stay the same across swaps.
void DocumentScripts::on_initialize(WebKitWebContext* context, gpointer self) {
    auto& scripts = *static_cast<DocumentScripts*>(self);
    if (!scripts.folder_) return;
    webkit_web_context_set_web_extensions_directory(context, scripts.folder_->c_str());
    GVariantBuilder map;
    g_variant_builder_init(&map, G_VARIANT_TYPE(kPageScriptsType));
    for (const auto& [page, sources] : scripts.scripts_) {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
        for (const auto& source : sources) {
            // GVariant strings are UTF-8 without NUL; a JS source must be UTF-8 anyway.
            if (!g_utf8_validate_len(source.data(), source.size(), nullptr)) continue;
            g_variant_builder_add(&list, "s", source.c_str());
        }
        g_variant_builder_add(&map, "{tas}", static_cast<guint64>(page), &list);
    }
    // The context takes the floating reference.
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                   g_variant_builder_end(&map));
}

}  // namespace plenora::host::gtk
