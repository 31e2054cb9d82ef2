/*
 * Serves the embedded assets to WebKit under a custom scheme. register_local_origin gives WebKit
 * an asset table and the answer callback; each request is then looked up by its path and finished
 * with either an error or a response streamed from memory. local_origin_url builds the addresses
 * of that origin.
 */
#include "host/gtk_webkitgtk/local_origin.hpp"

#include <gio/gio.h>

#include <string>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"
#include "host/platform.hpp"

namespace plenora::host {

std::string_view local_origin_scheme() { return "plenora"; }

std::string local_origin_url(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // The scheme is spelled out again here and must stay equal to local_origin_scheme(). With
    // leading slashes stripped, "//a/b" and "a/b" give the same address.
    std::string url = "plenora://localhost/";
    url.append(path);
    return url;
}

}  // namespace plenora::host

namespace plenora::host::gtk {

namespace {

void answer(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto& assets = *static_cast<const AssetTable*>(user_data);
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    auto found = assets.lookup(path ? path : "/");
    if (!found) {
        gerror_ptr error;
        g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                            found.error() == AssetError::NotFound ? "not found" : "corrupt asset");
        webkit_uri_scheme_request_finish_error(request, *error.out());
        return;
    }
    auto& data = *found;
    // Read before the move below, which takes the contents out of data.bytes.
    const gsize size = data.bytes.size();
    // GBytes takes the vector's buffer over; no copy of the page.
    auto* buffer = new std::vector<std::uint8_t>(std::move(data.bytes));
    // The free function receives the vector, not its data pointer, and runs when the last
    // reference to the GBytes goes. The stream holds one too, so the buffer can outlive this
    // function.
    gbytes_ptr bytes(g_bytes_new_with_free_func(
        buffer->data(), size, [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
        buffer));
    auto stream =
        gobject_ptr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = gobject_ptr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    const std::string mime(data.mime_type);
    webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_local_origin(WebKitWebContext* context, const AssetTable& assets) {
    const std::string scheme(local_origin_scheme());
    // WebKit keeps this copy as the callback's user_data and deletes it through the last argument.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, new AssetTable(assets),
                                           [](gpointer p) { delete static_cast<AssetTable*>(p); });
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), scheme.c_str());
}

}  // namespace plenora::host::gtk
