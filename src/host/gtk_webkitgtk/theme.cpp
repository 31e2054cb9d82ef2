/*
 * Carries the desktop's light or dark preference into GTK's dark-theme setting, once at the start
 * and again on each change signal. follow() notes GTK's own setting, then tries the portal and, if
 * that gives no answer, the GNOME key. Both sources translate their value into a ColorPreference
 * and end in apply(), which writes the GTK property. The signal handlers hold a plain pointer to
 * the object, so it must stay at one address and disconnect them when it is destroyed.
 */
#include "host/gtk_webkitgtk/theme.hpp"

#include <gtk/gtk.h>

namespace plenora::host::gtk {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kGnomeSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "color-scheme";
// The portal normally runs already; a slow one must not hold start-up long.
constexpr int kPortalTimeoutMs = 1000;

// Drops one reference at the end of the scope; value may be null or be replaced meanwhile, as the
// unwrapping loop does.
struct VariantRef {
    GVariant* value;
    ~VariantRef() {
        if (value) g_variant_unref(value);
    }
};

}  // namespace

ColorPreference portal_preference(GVariant* value) {
    if (!value) return ColorPreference::None;
    // Takes a reference of its own, so that the loop can release each wrapper while the caller's
    // reference stays untouched.
    VariantRef inner{g_variant_ref(value)};
    // Read wraps the value in one variant more than ReadOne and the signal do.
    while (g_variant_is_of_type(inner.value, G_VARIANT_TYPE_VARIANT)) {
        // The inner value comes with its own reference and outlives its wrapper. A uint32 1 inside
        // two variants takes two rounds, then gives Dark.
        GVariant* unwrapped = g_variant_get_variant(inner.value);
        g_variant_unref(inner.value);
        inner.value = unwrapped;
    }
    // g_variant_get_uint32 may be called on this exact type only, so any other content counts as
    // no preference.
    if (!g_variant_is_of_type(inner.value, G_VARIANT_TYPE_UINT32)) return ColorPreference::None;
    switch (g_variant_get_uint32(inner.value)) {
        case 1:
            return ColorPreference::Dark;
        case 2:
            return ColorPreference::Light;
        default:
            return ColorPreference::None;
    }
}

ColorPreference gnome_preference(const char* value) {
    if (!value) return ColorPreference::None;
    if (g_str_equal(value, "prefer-dark")) return ColorPreference::Dark;
    if (g_str_equal(value, "prefer-light")) return ColorPreference::Light;
    return ColorPreference::None;
}

std::unique_ptr<DesktopColorScheme> DesktopColorScheme::follow() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return nullptr;
    gboolean own_dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &own_dark, nullptr);
    // The setting is read before the first apply() can overwrite it; read later, it could be the
    // desktop's choice rather than GTK's.
    std::unique_ptr<DesktopColorScheme> scheme(new DesktopColorScheme(own_dark != FALSE));
    if (scheme->follow_portal() || scheme->follow_gnome()) return scheme;
    return nullptr;
}

DesktopColorScheme::~DesktopColorScheme() {
    // Runs before the members release the connection and the settings object. Others may keep
    // those alive, and a handler left connected would then be called with a dangling pointer.
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    if (gnome_) g_signal_handlers_disconnect_by_data(gnome_.get(), this);
}

bool DesktopColorScheme::follow_portal() {
    bus_ = gobject_ptr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_) return false;
    // Subscribed first, so that a change between the read and the subscription is not lost.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kNamespace,
        G_DBUS_SIGNAL_FLAGS_NONE, on_portal_changed, this, nullptr);
    // Blocks the calling thread until the reply or the timeout. A reply of another type than "(v)"
    // also comes back as null.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.get(), kPortalName, kPortalPath, kSettingsInterface, "Read",
        g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kPortalTimeoutMs, nullptr, nullptr);
    if (!reply) {  // no portal, or one without the appearance setting
        // Undoes the subscription, so that GNOME's key becomes the single source and the
        // destructor has nothing left to unsubscribe.
        g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
        subscription_ = 0;
        bus_ = {};
        return false;
    }
    // The child holds its own reference, so the reply can go before the value is read.
    VariantRef value{g_variant_get_child_value(reply, 0)};
    g_variant_unref(reply);
    apply(portal_preference(value.value));
    return true;
}

bool DesktopColorScheme::follow_gnome() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kGnomeSchema, TRUE);
    if (!schema) return false;
    // Schema and key are checked first because GSettings aborts the process when asked for one
    // that is not installed.
    const bool has_key = g_settings_schema_has_key(schema, kKey);
    g_settings_schema_unref(schema);
    if (!has_key) return false;
    gnome_ = gobject_ptr<GSettings>::adopt(g_settings_new(kGnomeSchema));
    g_signal_connect(gnome_.get(), "changed::color-scheme", G_CALLBACK(on_gnome_changed), this);
    // The signal reports later changes only, so the present value is applied by hand. GSettings
    // also promises the signal only for a key read after the handler was connected, so this must
    // follow the connect.
    on_gnome_changed(gnome_.get(), nullptr, this);
    return true;
}

void DesktopColorScheme::apply(ColorPreference preference) const {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    // With no preference the setting noted at the start returns: if GTK began dark, going from
    // Light to None makes it dark again.
    const bool dark = preference == ColorPreference::None ? gtk_own_dark_
                                                          : preference == ColorPreference::Dark;
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    // Setting it reloads the theme even when the value stays.
    if ((current != FALSE) != dark)
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

void DesktopColorScheme::on_portal_changed(GDBusConnection*, const gchar*, const gchar*,
                                           const gchar*, const gchar*, GVariant* parameters,
                                           gpointer self) {
    // g_variant_get needs a matching type, so a signal of another shape is dropped.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", nullptr, &key, &value);
    // The key is borrowed from parameters, but the value arrives with a reference that must be
    // released, whichever key changed.
    VariantRef owned{value};
    // The subscription filters by namespace alone, so changes of its other keys arrive here too.
    if (g_str_equal(key, kKey))
        static_cast<DesktopColorScheme*>(self)->apply(portal_preference(value));
}

void DesktopColorScheme::on_gnome_changed(GSettings* settings, gchar*, gpointer self) {
    gchar_ptr scheme(g_settings_get_string(settings, kKey));
    static_cast<DesktopColorScheme*>(self)->apply(gnome_preference(scheme.get()));
}

}  // namespace plenora::host::gtk
