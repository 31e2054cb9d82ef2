// A stand-in for the desktop portal's Settings interface on the session bus,
// for the end-to-end tests: org.freedesktop.appearance color-scheme only.
//
//   fake-portal <value>     value: 0, 1 or 2 (none, dark, light), or "absent"
//                           for a portal that has no appearance settings
//
// Prints "ready" once it owns the portal's name; each line on standard input
// is a new value, announced with SettingChanged.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// GDBus checks each incoming call against this XML, both the method name and the argument types,
// before on_call runs. A method or signature changed here therefore needs the matching change in
// on_call, whose format strings must agree with it.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

struct State {
    // Set once from the command line. Lines on standard input change value but not this flag, so a
    // portal started as absent goes on answering that it has no setting.
    bool absent = false;
    guint32 value = 0;
    GDBusConnection* bus = nullptr;
};

// Answers the three declared methods. ReadAll goes first because its argument is an array of
// strings, while Read and ReadOne share the (ss) form unpacked below. Each path sends exactly one
// reply and then leaves, since replying uses up the invocation.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& state = *static_cast<State*>(data);
    if (g_str_equal(method, "ReadAll")) {
        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
        // When absent, ReadAll succeeds with an empty dictionary, whereas Read and ReadOne return
        // a NotFound error.
        if (!state.absent) {
            GVariantBuilder keys;
            g_variant_builder_init(&keys, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&keys, "{sv}", "color-scheme", g_variant_new_uint32(state.value));
            // Passing a builder for an a{sv} or a{sa{sv}} slot ends it and frees its contents, so
            // neither keys nor all is ended or cleared by hand.
            g_variant_builder_add(&all, "{sa{sv}}", "org.freedesktop.appearance", &keys);
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sa{sv}})", &all));
        return;
    }
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    // The & in the format borrows the strings from parameters: they must not be freed, nor used
    // after the reply is sent.
    g_variant_get(parameters, "(&s&s)", &space, &key);
    if (state.absent || !g_str_equal(space, "org.freedesktop.appearance") ||
        !g_str_equal(key, "color-scheme")) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                   "Requested setting not found");
        return;
    }
    GVariant* value = g_variant_new_uint32(state.value);
    // Read wraps the value in one variant more, as the real portal does.
    if (g_str_equal(method, "Read")) value = g_variant_new_variant(value);
    // With value 1, ReadOne answers a variant holding uint32 1, and Read a variant holding a
    // variant holding uint32 1. The new value is a floating reference that g_variant_new takes
    // over, so there is nothing to unref.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GError**, gpointer) {
    // The XML declares a single property, version, so the property name need not be checked. The
    // type must stay uint32 to match its "u".
    return g_variant_new_uint32(2);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
    auto& state = *static_cast<State*>(data);
    gchar* line = nullptr;
    // End of input and read errors both land here. This is the normal way out, as nothing quits
    // the main loop.
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        std::exit(0);  // the test is done with us
    }
    // The line still carries its newline, where strtoul stops: "2\n" gives 2. A line without
    // leading digits gives 0.
    state.value = static_cast<guint32>(std::strtoul(line, nullptr, 10));
    g_free(line);
    // The state is updated first, so a client that reads the setting back on this signal gets the
    // new value. The null destination broadcasts it to every subscriber.
    g_dbus_connection_emit_signal(state.bus, nullptr, kPath, kInterface, "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(state.value)),
                                  nullptr);
    // Blocks until the signal has been written out, so that "changed" is not printed while it is
    // still queued in this process. The fflush matters because stdout is fully buffered when it is
    // a pipe.
    g_dbus_connection_flush_sync(state.bus, nullptr, nullptr);
    std::puts("changed");
    std::fflush(stdout);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fake-portal 0|1|2|absent\n", stderr);
        return 2;
    }
    // The callbacks keep the address of this local. That holds because main stays in the main loop
    // until the process exits.
    State state;
    state.absent = std::strcmp(argv[1], "absent") == 0;
    if (!state.absent) state.value = static_cast<guint32>(std::strtoul(argv[1], nullptr, 10));

    GError* error = nullptr;
    state.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!state.bus) {
        std::fprintf(stderr, "fake-portal: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
    // The object is registered before the name is requested, so whoever sees the name appear finds
    // the interface already there.
    if (!g_dbus_connection_register_object(state.bus, kPath, node->interfaces[0], &vtable, &state,
                                           nullptr, &error)) {
        std::fprintf(stderr, "fake-portal: %s\n", error->message);
        return 1;
    }
    GVariant* owned = g_dbus_connection_call_sync(
        state.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 result = 0;
    if (owned) g_variant_get(owned, "(u)", &result);
    // A failed call leaves result at 0 and takes this branch too; a name held by another process
    // gives 3.
    if (result != 1) {  // primary owner
        std::fputs("fake-portal: the portal's name is taken\n", stderr);
        return 1;
    }
    GIOChannel* input = g_io_channel_unix_new(0);
    // G_IO_HUP is watched as well, so that a closed pipe with no data left still wakes on_input
    // and ends the process.
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), on_input, &state);
    std::puts("ready");
    std::fflush(stdout);
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
