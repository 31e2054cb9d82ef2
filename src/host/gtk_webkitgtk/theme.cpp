#include "host/gtk_webkitgtk/theme.hpp"

#include <gtk/gtk.h>

namespace plenora::host::gtk {

namespace {

constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "color-scheme";

void apply(GSettings* settings) {
    GtkSettings* gtk_settings = gtk_settings_get_default();
    if (!gtk_settings) return;
    gchar_ptr scheme(g_settings_get_string(settings, kKey));
    const bool dark = scheme && g_str_equal(scheme.get(), "prefer-dark");
    g_object_set(gtk_settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

}  // namespace

gobject_ptr<GSettings> follow_desktop_color_scheme() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return {};
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (!schema) return {};
    const bool has_key = g_settings_schema_has_key(schema, kKey);
    g_settings_schema_unref(schema);
    if (!has_key) return {};
    auto settings = gobject_ptr<GSettings>::adopt(g_settings_new(kSchema));
    apply(settings.get());
    g_signal_connect(settings.get(), "changed::color-scheme",
                     G_CALLBACK(+[](GSettings* changed, gchar*, gpointer) { apply(changed); }),
                     nullptr);
    return settings;
}

}  // namespace plenora::host::gtk
