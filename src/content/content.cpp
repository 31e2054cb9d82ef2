/*
 * Serves the embedded bytes: a function-local static table keeps the returned span valid, and the
 * script is viewed as text without a copy.
 */
#include "content/content.hpp"

#include "content/embedded.hpp"

namespace plenora::content {

std::span<const host::Asset> assets() {
    static const host::Asset table[] = {
        {"/index.html", embedded::index_html_brotli(), "text/html"},
    };
    return table;
}

std::string_view integration_script() {
    const auto bytes = embedded::integration_js();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace plenora::content
