/*
 * Prints a page with GTK's Unix print dialog and a WebKitGTK print operation, by signals alone, so
 * print_page returns once the dialog is shown. The operation travels from print_page to
 * on_response as data attached to the dialog. A job that starts takes a reference of its own,
 * which on_finished drops.
 */
#include "host/gtk_webkitgtk/print.hpp"

#include <gtk/gtkunixprint.h>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"

namespace plenora::host::gtk {

namespace {

constexpr char kOperationKey[] = "plenora-print-operation";

void on_finished(WebKitPrintOperation*, gpointer operation) { g_object_unref(operation); }

// Any response but OK, such as Cancel or closing the window, only destroys the dialog, and the
// operation goes with it.
void on_response(GtkDialog* dialog, gint response, gpointer) {
    auto* operation =
        static_cast<WebKitPrintOperation*>(g_object_get_data(G_OBJECT(dialog), kOperationKey));
    if (response == GTK_RESPONSE_OK && operation) {
        auto* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
        // The settings come as a new object that is ours to release, hence adopt; the page setup
        // below stays the dialog's.
        auto settings =
            gobject_ptr<GtkPrintSettings>::adopt(gtk_print_unix_dialog_get_settings(chooser));
        if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(chooser))
            gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
        webkit_print_operation_set_print_settings(operation, settings.get());
        webkit_print_operation_set_page_setup(operation,
                                              gtk_print_unix_dialog_get_page_setup(chooser));
        // The job outlives the dialog; its own reference goes when it ends.
        g_signal_connect(operation, "finished", G_CALLBACK(on_finished), g_object_ref(operation));
        webkit_print_operation_print(operation);
    }
    // Drops the dialog's reference to the operation. Of the two held here while a job runs, the
    // one for on_finished remains.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

// Not webkit_print_operation_run_dialog(): that runs a nested main loop
// inside the key handler that asked for it.
void print_page(GtkWindow* window, WebKitWebView* view) {
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, window);
    auto* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_print_unix_dialog_set_embed_page_setup(chooser, TRUE);
    // These are the features the program's side handles, so the dialog can offer them even where
    // the printer lacks them.
    gtk_print_unix_dialog_set_manual_capabilities(
        chooser, static_cast<GtkPrintCapabilities>(
                     GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                     GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                     GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
                     GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // The dialog owns the operation, so a dialog destroyed with its window frees it.
    g_object_set_data_full(G_OBJECT(dialog), kOperationKey, webkit_print_operation_new(view),
                           g_object_unref);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
    gtk_widget_show(dialog);
}

}  // namespace plenora::host::gtk
