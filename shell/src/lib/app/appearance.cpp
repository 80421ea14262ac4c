/*
 * Makes GTK's dark-theme preference follow the desktop's color-scheme setting, read over the
 * session bus from the settings portal. followSystemAppearance first subscribes to the portal's
 * SettingChanged signal, then starts an asynchronous Read of the current value, so a change made
 * while the read is in flight still arrives as a signal. Both paths end in apply, which sets the
 * one GTK setting and returns.
 */
#include "shell/src/lib/app/appearance.h"

#include <gtk/gtk.h>

namespace pelmora {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

// color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
void apply(GVariant* value) {
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) value = g_variant_get_variant(value);
    // The loop above unwraps variant layers of any depth, so a value boxed twice still reaches
    // here; a missing or non-uint32 value leaves the setting as it is.
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return;
    // Only 1 turns the dark preference on: 0 and 2 both give false, so "no preference" means
    // light.
    const gboolean dark = g_variant_get_uint32(value) == 1;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

void onChanged(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer) {
    const char *ns = nullptr, *key = nullptr;
    GVariant* value = nullptr;
    // The strings are borrowed from `parameters`, but `value` comes back as a new reference, hence
    // the unref below.
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
    if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) apply(value);
    if (value) g_variant_unref(value);
}

void onRead(GObject* source, GAsyncResult* result, gpointer) {
    // With no portal, an error or the 2000 ms timeout, there is no reply and the theme's default
    // stays.
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (!reply) return;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    apply(value);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
}

}  // namespace

void followSystemAppearance() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    // No argument filter is given, so every setting change in every namespace arrives; onChanged
    // keeps only the color-scheme key.
    g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, onChanged, nullptr, nullptr);
    g_dbus_connection_call(bus, kPortal, kPath, kSettings, "Read",
                           g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, onRead, nullptr);
    g_object_unref(bus);  // the connection stays alive as the process's shared session bus
}

}  // namespace pelmora
